#pragma once
// File tests, exclusive creation and quiet deletion by pattern, made so that
// no name handed in can reach outside the folder it names.

#include <string>
#include <string_view>

namespace files {

// True when name matches pattern: "*" any run of characters (none included),
// "?" exactly one byte; everything else compared exactly.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Deletes the file named by path, or, when its last part holds "*" or "?",
// every entry of that one folder whose name matches. Wildcards are taken
// only in the last part; the folder must be a real folder, not a symbolic
// link; folders are never deleted or entered; a matching symbolic link is
// removed itself, its target is left alone. Every error is ignored.
void DeleteQuietly(std::string_view path) noexcept;

enum class CreateResult { Created, Exists, Failed };
// Creates a new empty file with mode 0600, failing when anything (a file, a
// folder, a symbolic link) already has the name.
CreateResult CreateNewFile(std::string_view path) noexcept;

// True when path can be opened for reading and is a regular file (following
// links). Folders, devices and unreadable files answer false.
bool IsReadableFile(std::string_view path) noexcept;

}  // namespace files
