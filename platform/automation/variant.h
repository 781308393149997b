#pragma once
// An automation value: what a late-bound call takes and returns.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace automation {

class Dispatch;

class Variant {
public:
    enum class Type { Empty, Int16, Int32, Single, Double, String, Object };

    Variant() = default;
    Variant(int16_t v) : m_value(v) {}
    Variant(int32_t v) : m_value(v) {}
    Variant(float v) : m_value(v) {}
    Variant(double v) : m_value(v) {}
    Variant(std::string v) : m_value(std::move(v)) {}
    Variant(const char* v) : m_value(std::string(v)) {}
    Variant(std::shared_ptr<Dispatch> v) : m_value(std::move(v)) {}

    Type GetType() const { return static_cast<Type>(m_value.index()); }
    bool IsEmpty() const { return GetType() == Type::Empty; }

    // Conversions under the project's number rules: strings are parsed with
    // the regional decimal separator, reals round to even; failures raise
    // type mismatch (13) or overflow (6). Empty converts to 0 or "".
    int16_t ToInt16() const;
    int32_t ToInt32() const;
    float ToSingle() const;
    double ToDouble() const;
    std::string ToString() const;
    // The object held; a type mismatch for anything else.
    std::shared_ptr<Dispatch> ToObject() const;

    bool operator==(const Variant&) const = default;

private:
    std::variant<std::monostate, int16_t, int32_t, float, double, std::string, std::shared_ptr<Dispatch>> m_value;
};

}  // namespace automation
