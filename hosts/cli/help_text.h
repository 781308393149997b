#pragma once
// What `tessera --version` and the end of `tessera --help` say.

#include <string>

namespace cli {

// The GNU form: "tessera VERSION", then the libraries in use, one a line.
std::string VersionText();

// Exit statuses, the TESSERA_* settings with their defaults, and an example
// of every subcommand.
std::string HelpFooter();

}  // namespace cli
