/*
 * Converts between nlohmann JSON values and automation Variants in both directions. Int32Of is the
 * one integer range check: VariantFromJson uses it, and so can callers that read the page's
 * numbers without letting them wrap.
 */
#include "hosts/bridge/json_variant.h"

#include <cmath>
#include <limits>

#include "platform/automation/automation_error.h"

namespace bridge {

std::optional<int32_t> Int32Of(const nlohmann::json& value) {
    constexpr int64_t kLeast = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    // Unsigned is tested first because nlohmann stores parsed non-negative integers as unsigned.
    // For example, 3000000000 arrives here and is refused rather than cast to a negative int32.
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        if (n <= static_cast<uint64_t>(kMost)) return static_cast<int32_t>(n);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<int64_t>();
        if (n >= kLeast && n <= kMost) return static_cast<int32_t>(n);
    }
    return std::nullopt;
}

automation::Variant VariantFromJson(const nlohmann::json& value) {
    using automation::Variant;
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return Variant();
    case nlohmann::json::value_t::boolean:
        // Booleans become the 16-bit values -1 and 0, not 1 and 0.
        return Variant(static_cast<int16_t>(value.get<bool>() ? -1 : 0));
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        if (const std::optional<int32_t> n = Int32Of(value)) return Variant(*n);
        // An integer outside the int32 range throws Overflow instead of falling back to a double.
        throw automation::AutomationError::Overflow();
    case nlohmann::json::value_t::number_float:
        return Variant(value.get<double>());
    case nlohmann::json::value_t::string:
        return Variant(value.get<std::string>());
    default:
        throw automation::AutomationError::TypeMismatch();
    }
}

nlohmann::json JsonFromVariant(const automation::Variant& value) {
    using Type = automation::Variant::Type;
    switch (value.GetType()) {
    case Type::Int16:
        return value.ToInt16();
    case Type::Int32:
        return value.ToInt32();
    case Type::Single:
    case Type::Double: {
        const double d = value.ToDouble();
        // NaN and the infinities have no JSON number form, so they become null.
        return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
    }
    case Type::String:
        return value.ToString();
    default:
        return nullptr;
    }
}

}  // namespace bridge
