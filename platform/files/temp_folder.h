#pragma once
// The private per-user temporary folder: every temporary file of the
// controls goes here, never directly into a shared /tmp where a predictable
// name could be claimed first, or planted as a symbolic link, by another user.

#include <filesystem>

namespace files {

// The folder, created on first use. Without a tempFolder setting it is
// "tessera-<uid>" in $XDG_RUNTIME_DIR (when that is a private folder of this
// user), else in $TMPDIR, else in /tmp; it must be a real folder (not a
// symbolic link) owned by this user with no access for anyone else, and is
// made with mode 0700. A tempFolder setting is used as it is, made with mode
// 0700 when missing; it must be a real folder of this user that no one else
// can write to. Fails with 75 (path/file access error) when the folder
// cannot be made or does not pass these checks.
std::filesystem::path PrivateTempFolder();

}  // namespace files
