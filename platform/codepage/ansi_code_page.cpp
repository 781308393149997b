/*
 * Converts between UTF-8 and the ANSI code page named by settings::Current().ansiCodePage.
 * Classify chooses one of three paths: windows-1252 through the built-in high-byte table, UTF-8 by
 * checking sequences with NextUtf8, and any other page through iconv wrapped in Converter. Each
 * call reads the setting anew. AnsiDecoder fixes its choice when it is built: it decodes
 * windows-1252 piece by piece, and for anything else it holds the bytes until Finish, which must
 * be called to get that text.
 */
#include "platform/codepage/ansi_code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace codepage {
namespace {

// Windows-1252 bytes 0x80..0x9F; the unassigned ones map to themselves.
constexpr std::array<char32_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The three decoding paths that every conversion below switches on.
enum class Page { Windows1252, Utf8, Other };

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Compares case-insensitively and accepts a name or a bare number: "CP1252" lowers to "cp1252" and
// gives Windows1252, while "1250" gives Other.
Page Classify(const std::string& name) {
    std::string lower = Lower(name);
    if (lower == "windows-1252" || lower == "cp1252" || lower == "1252") return Page::Windows1252;
    if (lower == "utf-8" || lower == "utf8" || lower == "65001") return Page::Utf8;
    return Page::Other;
}

// An iconv name for a setting such as "1250" or "windows-1250".
std::string IconvName(const std::string& name) {
    // A name made only of digits gets the "CP" prefix, so "1250" becomes "CP1250" while
    // "windows-1250" passes unchanged. An empty name has no digits and stays as it is.
    bool digits = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
    return digits ? "CP" + name : name;
}

// The length of the UTF-8 sequence at text[i] and its code point; a broken
// sequence is one byte long and has no code point.
size_t NextUtf8(std::string_view text, size_t i, char32_t& c) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Lead bytes 0x80..0xC1 (continuations and overlong two-byte leads) and 0xF5 and above give
    // length 0. For example, 0xE2 gives 3.
    size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        c = 0xFFFFFFFF;
        return 1;
    }
    // Keeps only the payload bits of the lead byte; for length 3 the mask is 0xFF >> 4 = 0x0F.
    char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            c = 0xFFFFFFFF;
            return 1;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // kSmallest rejects overlong forms: E0 80 80 decodes to 0, below 0x800, and so is bad.
    // Surrogates and values above 0x10FFFF are rejected too, and the length of 1 lets the caller
    // resume at the next byte.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool bad = value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF);
    c = bad ? 0xFFFFFFFF : value;
    return bad ? 1 : length;
}


char Encode1252(char32_t c) {
    // Below 0x80 and from 0xA0 to 0xFF the code point is the byte itself. Code points in neither
    // range are looked up in the table, where the entry at index k becomes byte 0x80 + k.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t k = 0; k < kHigh1252.size(); ++k) {
        if (kHigh1252[k] == c) return static_cast<char>(0x80 + k);
    }
    return '?';
}

class Converter {
public:
    // iconv_open answers (iconv_t)-1 for a pair it cannot convert; the error names the setting the
    // user chose.
    Converter(const std::string& to, const std::string& from) : m_handle(iconv_open(to.c_str(), from.c_str())) {
        if (m_handle == reinterpret_cast<iconv_t>(-1)) {
            throw automation::AutomationError(5, "The ANSI code page \"" + settings::Current().ansiCodePage +
                                                     "\" is not known to this system");
        }
    }
    // Copying is deleted, so the handle is closed exactly once.
    ~Converter() { iconv_close(m_handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of input; at a sequence the target cannot hold, appends
    // replacement and skips skip(position) input bytes.
    template <class Skip>
    std::string Run(std::string_view input, std::string_view replacement, Skip skip) {
        std::string out;
        char buffer[8192];
        size_t pos = 0;
        while (pos < input.size()) {
            char* in = const_cast<char*>(input.data() + pos);
            size_t inLeft = input.size() - pos;
            char* target = buffer;
            size_t outLeft = sizeof buffer;
            // With the 8192-byte buffer full, iconv fails with E2BIG; the loop appends what was
            // written and calls again from the new position.
            size_t result = iconv(m_handle, &in, &inLeft, &target, &outLeft);
            // errno is saved before append, which may allocate and change it.
            int error = errno;
            out.append(buffer, static_cast<size_t>(target - buffer));
            // iconv has moved in forward, so the bytes consumed so far are the input size minus
            // inLeft.
            pos = input.size() - inLeft;
            // Any other failure means an unconvertible sequence, or an incomplete one at the end.
            // The replacement is appended, skip(pos) bytes are passed over, and a call with null
            // input resets the shift state before going on.
            if (result == static_cast<size_t>(-1) && error != E2BIG) {
                out.append(replacement);
                pos += skip(pos);
                iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* target = buffer;
        size_t outLeft = sizeof buffer;
        // A final call with null input writes any closing shift sequence that a stateful target
        // needs.
        iconv(m_handle, nullptr, nullptr, &target, &outLeft);
        out.append(buffer, static_cast<size_t>(target - buffer));
        return out;
    }

private:
    iconv_t m_handle;
};

}  // namespace

char32_t Windows1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : static_cast<char32_t>(byte);
}

// Writes 1 to 4 bytes according to range. For example, U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 |
// 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decoding piece by piece is only for a CodePage source while the setting is windows-1252; a Utf8
// source and every other page buffer.
AnsiDecoder::AnsiDecoder(Source source)
    : m_source(source),
      m_byPiece(source == Source::CodePage && Classify(settings::Current().ansiCodePage) == Page::Windows1252) {}

void AnsiDecoder::Append(std::string& text, std::string_view bytes) {
    // The whole body is kept until Finish, because a character of a multi-byte page, or a UTF-8
    // sequence, may be split across two pieces.
    if (!m_byPiece) {
        m_pending.append(bytes);
        return;
    }
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are copied as one block, and each high byte becomes 2 or 3 UTF-8 bytes, so
        // every Append leaves text complete.
        size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        text.append(bytes.data() + i, run - i);
        i = run;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            unsigned char b = static_cast<unsigned char>(bytes[i++]);
            AppendUtf8(text, b < 0xA0 ? kHigh1252[b - 0x80] : static_cast<char32_t>(b));
        }
    }
}

void AnsiDecoder::Finish(std::string& text) {
    if (m_pending.empty()) return;
    // When nothing is pending, as with a decoder that decodes piece by piece, Finish adds nothing.
    text += m_source == Source::Utf8 ? DecodeUtf8(m_pending) : DecodeAnsi(m_pending);
    m_pending.clear();
}

std::string DecodeUtf8(std::string_view bytes) {
    std::string out;
    // Valid input comes out at the same size; each broken byte grows to three.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t c;
        size_t length = NextUtf8(bytes, i, c);
        // NextUtf8 returns 1 for a broken sequence, so each bad byte becomes its own U+FFFD.
        if (c == 0xFFFFFFFF) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.data() + i, length);
        }
        i += length;
    }
    return out;
}

std::optional<std::string> WhyNotConvertible(std::string_view name) {
    const std::string text(name);
    // Windows-1252 and UTF-8 never reach iconv, so they are always accepted.
    if (Classify(text) != Page::Other) return std::nullopt;
    // An empty name would be iconv's "the locale's own".
    if (text.empty() || text.find('\0') != std::string::npos || text.size() > 64) {
        return "\"" + text.substr(0, 64) + "\" is not a code page this system converts";
    }
    const std::string iconvName = IconvName(text);
    // Each direction is tested on its own: it must open, and converting the ASCII sample must give
    // back the same bytes. A page that inserts zero bytes, for example, produces different output.
    for (const auto& [to, from] : {std::pair(iconvName, std::string("UTF-8")), std::pair(std::string("UTF-8"), iconvName)}) {
        iconv_t handle = iconv_open(to.c_str(), from.c_str());
        if (handle == reinterpret_cast<iconv_t>(-1)) return "\"" + text + "\" is not a code page this system converts";
        // Report lines are ASCII at heart (command words, "^", digits):
        // a page that changes ASCII (UTF-16, EBCDIC) cannot carry them.
        static constexpr std::string_view kAscii = "Text^Total 1.5^-1%\r\n";
        // The sample is copied because iconv takes a non-const char pointer.
        char input[kAscii.size()];
        std::copy(kAscii.begin(), kAscii.end(), input);
        // Four times the sample's size leaves room for a page that widens each byte; such output
        // fails the comparison below all the same.
        char output[4 * kAscii.size()];
        char* in = input;
        char* out = output;
        size_t inLeft = sizeof input;
        size_t outLeft = sizeof output;
        const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
        iconv_close(handle);
        if (result == static_cast<size_t>(-1) || inLeft != 0 ||
            std::string_view(output, static_cast<size_t>(out - output)) != kAscii) {
            return "\"" + text + "\" does not keep ASCII text as it is";
        }
    }
    return std::nullopt;
}

// Each parameter after a ';' is examined once its leading blanks are skipped. The first one that
// starts with "charset=" decides, after trailing blanks and one pair of quotes are removed. For
// example, "Text/Plain; Charset=\"UTF-8\"" lowers to charset="utf-8" and gives true. A header
// without ';' gives false.
bool NamesUtf8Charset(std::string_view contentType) {
    const std::string lower = Lower(contentType);
    size_t at = lower.find(';');
    while (at != std::string::npos) {
        size_t start = lower.find_first_not_of(" \t", at + 1);
        // When a parameter is all blanks the search starts from the end, so end is npos and the
        // loop stops.
        const size_t end = lower.find(';', start == std::string::npos ? lower.size() : start);
        if (start != std::string::npos) {
            std::string_view parameter = std::string_view(lower).substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (parameter.starts_with("charset=")) {
                parameter.remove_prefix(8);
                while (!parameter.empty() && (parameter.back() == ' ' || parameter.back() == '\t')) parameter.remove_suffix(1);
                if (parameter.size() >= 2 && parameter.front() == '"' && parameter.back() == '"') {
                    parameter = parameter.substr(1, parameter.size() - 2);
                }
                return parameter == "utf-8" || parameter == "utf8";
            }
        }
        at = end;
    }
    return false;
}

std::string DecodeAnsi(std::string_view bytes) {
    const std::string& name = settings::Current().ansiCodePage;
    switch (Classify(name)) {
    case Page::Windows1252: {
        std::string out;
        // The extra eighth is room for high bytes, each of which grows to 2 or 3 UTF-8 bytes.
        out.reserve(bytes.size() + bytes.size() / 8);
        // A default decoder built while the setting is windows-1252 decodes by piece, so Append
        // writes all the output and no Finish is needed.
        AnsiDecoder decoder;
        decoder.Append(out, bytes);
        return out;
    }
    case Page::Utf8:
        return DecodeUtf8(bytes);
    case Page::Other:
        break;
    }
    Converter converter("UTF-8", IconvName(name));
    // Each byte the page cannot decode becomes one U+FFFD, and decoding resumes at the next byte.
    return converter.Run(bytes, "\xEF\xBF\xBD", [](size_t) { return size_t{1}; });
}

std::string EncodeAnsi(std::string_view text) {
    const std::string& name = settings::Current().ansiCodePage;
    Page page = Classify(name);
    if (page == Page::Other) {
        Converter converter(IconvName(name), "UTF-8");
        // A character the page lacks is skipped whole, using NextUtf8's length, so it yields one
        // '?'; a broken byte is skipped alone.
        return converter.Run(text, "?", [text](size_t pos) {
            char32_t c;
            return NextUtf8(text, pos, c);
        });
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        size_t length = NextUtf8(text, i, c);
        // On a UTF-8 page, valid sequences are copied unchanged and each broken byte becomes '?'.
        if (page == Page::Utf8) {
            if (c == 0xFFFFFFFF) {
                out += '?';
            } else {
                out.append(text.data() + i, length);
            }
        } else {
            out += c == 0xFFFFFFFF ? '?' : Encode1252(c);
        }
        i += length;
    }
    return out;
}

}  // namespace codepage
