#pragma once
// What `tessera --version` and the end of `tessera --help` say.

#include <string>
#include <vector>

namespace cli {

// The GNU form: "tessera VERSION", then the libraries in use, one a line.
std::string VersionText();

// The end of tessera --help: every subcommand's synopsis, what SOURCE is,
// the exit statuses, the TESSERA_* settings with their defaults, and the
// examples given.
std::string HelpFooter(const std::vector<std::string>& synopsis, const std::vector<std::string>& examples);

}  // namespace cli
