/*
 * Decides whether a source is a web URL: the text before its first colon is the scheme, and it
 * must be http or https in any letter case.
 */
#include "platform/internet/web_url.h"

#include <algorithm>
#include <cctype>

namespace internet {

bool IsWebUrl(std::string_view source) {
    const size_t colon = source.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = source.substr(0, colon);
    auto is = [&](std::string_view name) {
        return std::ranges::equal(scheme, name, [](char a, char b) {
            // Only the source side is lowered; the names compared against are already lowercase.
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    return is("http") || is("https");
}

}  // namespace internet
