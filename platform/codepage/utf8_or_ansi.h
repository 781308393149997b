#pragma once
// Text that may be UTF-8 or bytes of the ANSI code page: a title or a file
// name from a command line, a script or a caller, which is handed to
// libraries that take UTF-8 only.

#include <string>
#include <string_view>

namespace codepage {

// text itself when it is valid UTF-8, else text read as the ANSI code page
// setting says (ansi_code_page.h): always valid UTF-8.
std::string Utf8OrAnsi(std::string_view text);

}  // namespace codepage
