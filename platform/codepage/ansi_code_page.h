#pragma once
// Conversion between our UTF-8 strings and the single-byte text of the ANSI
// code page setting (default windows-1252), wherever text crosses into
// single-byte interfaces. Both directions keep every byte count-exact: a zero
// byte stays a zero byte.

#include <optional>
#include <string>
#include <string_view>

namespace codepage {

// The bytes a UTF-8 text may begin with to say that it is UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Drops a byte-order mark at the start of a report's text: editors write
// one before a UTF-8 file's first line, and it is no part of the first
// command word.
inline void DropByteOrderMark(std::string& text) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
}

// A Windows-1252 byte as a Unicode character; the five unassigned bytes map
// to the C1 control of the same value.
char32_t Windows1252ToUnicode(unsigned char byte);

void AppendUtf8(std::string& out, char32_t c);


// Bytes of the ANSI code page to UTF-8. Windows-1252's five unassigned bytes
// become the C1 control of the same value, as the system decoder does.
std::string DecodeAnsi(std::string_view bytes);

// UTF-8 bytes kept as they are; a broken sequence becomes U+FFFD.
std::string DecodeUtf8(std::string_view bytes);

// Why name is not a code page this program converts (iconv does not know
// it, or it does not keep ASCII as ASCII, as UTF-16 does not); nullopt for
// one it converts: windows-1252, utf-8 and the system's other single- and
// multi-byte pages ("1250", "windows-1250", "ISO-8859-2", "Shift_JIS").
std::optional<std::string> WhyNotConvertible(std::string_view name);

// True when a Content-Type header names the charset UTF-8
// ("text/plain; charset=utf-8", any letter case, quoted or not).
bool NamesUtf8Charset(std::string_view contentType);

// Decodes a body that arrives in pieces into one text, without a second
// buffer of the body's size: single-byte code pages are decoded piece by
// piece as they come, others (whose characters may span two pieces) at the
// end. A body known to be UTF-8 is read as UTF-8 instead of the code page.
class AnsiDecoder {
public:
    enum class Source { CodePage, Utf8 };
    explicit AnsiDecoder(Source source = Source::CodePage);
    void Append(std::string& text, std::string_view bytes);
    void Finish(std::string& text);

private:
    Source m_source;
    bool m_byPiece;
    std::string m_pending;
};

// UTF-8 to the ANSI code page; a character outside it becomes '?'.
std::string EncodeAnsi(std::string_view text);

// What survives a trip into the code page and back.
inline std::string ThroughAnsi(std::string_view text) { return DecodeAnsi(EncodeAnsi(text)); }

}  // namespace codepage
