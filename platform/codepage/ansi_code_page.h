#pragma once
// Conversion between our UTF-8 strings and the single-byte text of the ANSI
// code page setting (default windows-1252), wherever text crosses into
// single-byte interfaces. Both directions keep every byte count-exact: a zero
// byte stays a zero byte.

#include <string>
#include <string_view>

namespace codepage {

// A Windows-1252 byte as a Unicode character; the five unassigned bytes map
// to the C1 control of the same value.
char32_t Windows1252ToUnicode(unsigned char byte);

void AppendUtf8(std::string& out, char32_t c);


// Bytes of the ANSI code page to UTF-8. Windows-1252's five unassigned bytes
// become the C1 control of the same value, as the system decoder does.
std::string DecodeAnsi(std::string_view bytes);

// Decodes a body that arrives in pieces into one text, without a second
// buffer of the body's size: single-byte code pages are decoded piece by
// piece as they come, others (whose characters may span two pieces) at the end.
class AnsiDecoder {
public:
    AnsiDecoder();
    void Append(std::string& text, std::string_view bytes);
    void Finish(std::string& text);

private:
    bool m_byPiece;
    std::string m_pending;
};

// UTF-8 to the ANSI code page; a character outside it becomes '?'.
std::string EncodeAnsi(std::string_view text);

// What survives a trip into the code page and back.
inline std::string ThroughAnsi(std::string_view text) { return DecodeAnsi(EncodeAnsi(text)); }

}  // namespace codepage
