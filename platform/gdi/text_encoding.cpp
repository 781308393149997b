/*
 * Makes text valid UTF-8. A first pass finds the longest valid prefix. Only when that pass stops
 * short is a copy built: the copy keeps the valid sequences and converts each stray byte through
 * the Windows-1252 table.
 */
#include "platform/gdi/text_encoding.h"

#include <cstdint>

#include "platform/codepage/ansi_code_page.h"

namespace gdi {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
size_t ValidSequenceAt(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t length = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) { length = 2; min = 0x80; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { length = 3; min = 0x800; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { length = 4; min = 0x10000; cp = b0 & 0x07; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogate halves are all invalid; for example C0 80
    // decodes to 0, which is below the minimum of 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string_view ToValidUtf8(std::string_view text, std::string& buffer) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = ValidSequenceAt(text, i);
        if (n == 0) break;
        i += n;
    }
    // The fast path makes no copy: the returned view is the input itself.
    if (i == text.size()) return text;
    buffer.assign(text.substr(0, i));
    while (i < text.size()) {
        size_t n = ValidSequenceAt(text, i);
        if (n > 0) {
            buffer.append(text.substr(i, n));
            i += n;
            continue;
        }
        // A lone lead byte, such as E9 followed by 'x', fails the continuation test and is
        // converted on its own; 'x' is then scanned afresh.
        auto b = static_cast<uint8_t>(text[i]);
        codepage::AppendUtf8(buffer, codepage::Windows1252ToUnicode(b));
        ++i;
    }
    // The view points into buffer, so it stays valid only while buffer is unchanged.
    return buffer;
}

}  // namespace gdi
