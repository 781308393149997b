#pragma once
// Report text is UTF-8 inside, but a report may still carry bytes of the
// single-byte code page. Drawing needs valid UTF-8: bytes that are not part of
// a valid UTF-8 sequence are read as Windows-1252 characters.

#include <string>
#include <string_view>

namespace gdi {

// The text itself when it is valid UTF-8, else a repaired copy kept in buffer.
std::string_view ToValidUtf8(std::string_view text, std::string& buffer);

}  // namespace gdi
