#include "platform/codepage/utf8_or_ansi.h"

#include "platform/codepage/ansi_code_page.h"

namespace codepage {

std::string Utf8OrAnsi(std::string_view text) {
    // Valid UTF-8 is what its own decoding leaves unchanged.
    std::string utf8 = DecodeUtf8(text);
    return utf8 == text ? utf8 : DecodeAnsi(text);
}

}  // namespace codepage
