#include "platform/automation/variant.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"

namespace automation {
namespace {

// Merges several lambdas into one visitor, so std::visit picks the lambda for the held alternative
// by ordinary overload resolution.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

double Variant::ToDouble() const {
    // The exact-type lambdas for monostate, string and object win over the generic one, so the
    // auto lambda takes only int16_t, int32_t, float and double.
    return std::visit(Overloaded{
                          [](std::monostate) { return 0.0; },
                          [](const std::string& s) { return TextToDouble(s); },
                          [](const std::shared_ptr<Dispatch>&) -> double { throw AutomationError::TypeMismatch(); },
                          [](auto v) { return static_cast<double>(v); },
                      },
                      m_value);
}

int16_t Variant::ToInt16() const {
    if (auto s = std::get_if<std::string>(&m_value)) return TextToInt16(*s);
    return RoundToInt16(ToDouble());
}

int32_t Variant::ToInt32() const {
    if (auto s = std::get_if<std::string>(&m_value)) return TextToInt32(*s);
    return RoundToInt32(ToDouble());
}

float Variant::ToSingle() const { return automation::ToSingle(ToDouble()); }

std::string Variant::ToString() const {
    // int16_t is widened to int32_t and float to double, so each number reaches NumberToText as
    // one of those two types.
    return std::visit(Overloaded{
                          [](std::monostate) { return std::string(); },
                          [](const std::string& s) { return s; },
                          [](const std::shared_ptr<Dispatch>&) -> std::string {
                              throw AutomationError::TypeMismatch();
                          },
                          [](int16_t v) { return NumberToText(static_cast<int32_t>(v)); },
                          [](int32_t v) { return NumberToText(v); },
                          [](float v) { return NumberToText(static_cast<double>(v)); },
                          [](double v) { return NumberToText(v); },
                      },
                      m_value);
}

std::shared_ptr<Dispatch> Variant::ToObject() const {
    if (auto o = std::get_if<std::shared_ptr<Dispatch>>(&m_value)) return *o;
    throw AutomationError::TypeMismatch();
}

}  // namespace automation
