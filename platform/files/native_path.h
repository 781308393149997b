#pragma once
// Where a path from a script, a report or a server enters the system: as a C
// string. A path holding a NUL byte would name another file than the caller
// sees (everything after the NUL silently dropped), so it is refused here,
// never cut.

#include <filesystem>
#include <string_view>

namespace files {

// The path as the system takes it, valid as long as path is. Fails with 52
// "Bad file name or number" when the path holds a NUL byte.
const char* NativePath(const std::filesystem::path& path);

// The same check for a path still held as text.
void CheckPathText(std::string_view path);

}  // namespace files
