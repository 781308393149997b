#pragma once
// Hands a finished temporary file to the output the user named, so that the
// output is either whole or as it was:
// - "-" is standard output;
// - anything that exists and is not a regular file (a device, a FIFO,
//   /dev/stdout) is written directly, never renamed over;
// - a symbolic link is written through to its final target;
// - a regular file (new, or the link's target) is written under a temporary
//   name in its own folder and renamed into place; an existing file keeps
//   its permissions (and owner, where we may set it), a new one gets the
//   user's usual ones.
// Failures are CommandErrors naming the output and the system's reason.

#include <filesystem>
#include <string>

namespace cli {

void PublishOutput(const std::filesystem::path& finished, const std::string& output);

}  // namespace cli
