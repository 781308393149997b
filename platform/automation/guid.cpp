/*
 * Converts between the 16-byte identifier and its 38-character text in braces. Parse first checks
 * the length, the braces and the hyphen positions, then reads the hex fields at fixed offsets;
 * GuidToText writes the same layout in upper case, so parsing its output gives back an equal Guid.
 */
#include "platform/automation/guid.h"

#include <cstdio>

namespace automation {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false when one is not a hex digit.
bool ReadHex(std::string_view text, size_t pos, size_t digits, uint32_t& out) {
    // Each digit shifts the value by one hex place; eight digits fill uint32_t exactly, so nothing
    // is lost.
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        int v = HexValue(text[pos + i]);
        if (v < 0) return false;
        out = out * 16 + static_cast<uint32_t>(v);
    }
    return true;
}

}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-') {
        return std::nullopt;
    }
    Guid g;
    uint32_t v = 0;
    if (!ReadHex(text, 1, 8, v)) return std::nullopt;
    g.data1 = v;
    if (!ReadHex(text, 10, 4, v)) return std::nullopt;
    g.data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 15, 4, v)) return std::nullopt;
    g.data3 = static_cast<uint16_t>(v);
    // The last eight bytes start after the third hyphen: two at 20 and 22, then six from 25 past
    // the fourth hyphen, two characters each.
    static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, v)) return std::nullopt;
        g.data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

std::string GuidToText(const Guid& g) {
    // 38 characters plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

}  // namespace automation
