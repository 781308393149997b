#pragma once
// Automation values to and from JSON, as pages send arguments and read
// results: integers within 32 bits as 32-bit integers (the method's own
// conversion then checks a 16-bit range), other numbers as reals, strings as
// strings, true and false as -1 and 0, null as empty. Arrays and objects
// have no automation form: a type mismatch (13).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

#include "platform/automation/variant.h"

namespace bridge {

// A JSON integer within 32 bits; nullopt for any other value. The page's
// numbers (object ids, dispatch ids, questions) are read through here: a
// larger one must never wrap to a small one.
std::optional<int32_t> Int32Of(const nlohmann::json& value);

automation::Variant VariantFromJson(const nlohmann::json& value);
// An object result has no JSON form and becomes null.
nlohmann::json JsonFromVariant(const automation::Variant& value);

}  // namespace bridge
