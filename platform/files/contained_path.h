#pragma once
// Whether a path that a report names stays inside the report's own folder.
// A local report may name its pictures (and other files beside it) by a
// path relative to its folder, or by a file: URL that points into it; a
// path that leaves the folder, by "..", as an absolute path elsewhere, or
// through a symbolic link anywhere on the way, is refused. Every link is
// followed before the answer is given, so the resolved path names the very
// file that was checked.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace files {

enum class Containment {
    Inside,   // the file exists inside the folder: resolved names it
    Outside,  // the path (or a link on it) leads out of the folder
    Missing,  // the path stays inside, but no file of that name exists
    Invalid,  // not a path at all: empty, a NUL byte, another URL scheme, a folder
};

struct ContainedPath {
    Containment verdict = Containment::Invalid;
    std::filesystem::path resolved;  // canonical, only for Inside
    std::string reason;              // why not, in a few words, for messages
};

// True when name is a file: URL (any letter case of the scheme).
bool IsFileUrl(std::string_view name);

// Resolves name against folder. name is a relative path, an absolute path,
// or a file: URL ("file:///abs/path", "file://localhost/abs/path" or
// "file:relative/path", with %XX escapes). The folder itself is resolved
// first; a folder that does not exist leaves every name Missing. Never
// throws; costs one resolution per path component, bounded by the path's
// length.
ContainedPath ResolveContained(const std::filesystem::path& folder, std::string_view name);

// A folder a host names for a report's local files in place of the report
// file's own folder (the command line's --base): its canonical path, with
// every link followed, when it is an existing folder; nullopt otherwise,
// with why in a few words. Its files are then contained in it exactly as
// ResolveContained contains a report file's.
std::optional<std::filesystem::path> NamedFolder(std::string_view name, std::string& why);

}  // namespace files
