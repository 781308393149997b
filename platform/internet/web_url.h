#pragma once
// Whether a source names something on the web: an http or https URL, its
// scheme in any letter case, as URL schemes are. Reports, pictures and
// attachments are told from local files here alone, so a spelling that
// fetches in one place fetches in every place.

#include <string_view>

namespace internet {

bool IsWebUrl(std::string_view source);

}  // namespace internet
