#pragma once
// A 16-byte class or interface identifier and its text form in braces,
// "{00020400-0000-0000-C000-000000000046}", as the registry and the safety
// negotiation compare them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace automation {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    // Reads the 38-character form in braces, hex digits in either case.
    static std::optional<Guid> Parse(std::string_view text);

    bool operator==(const Guid&) const = default;
};
static_assert(sizeof(Guid) == 16);

// The 38-character text in braces, hex digits in upper case.
std::string GuidToText(const Guid& guid);

}  // namespace automation
