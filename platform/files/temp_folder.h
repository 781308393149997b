#pragma once
// The private per-user temporary folder and, inside it, one folder per
// process: every temporary file of the controls goes there, never directly
// into a shared /tmp where a predictable name could be claimed first, or
// planted as a symbolic link, by another user.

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

// This process's own folder inside PrivateTempFolder(), where every
// temporary file of the controls goes, so that two runs of one user never
// meet on a fixed name ("KVRMain.pdf"). Named "run-<pid>-<start time>", made
// with mode 0700 at first use. The first use in a process (for a given
// private folder) removes the folders of processes that no longer run,
// except one holding a document handed to a reader (KeepAfterRun) less than
// a day ago; a process never removes its own. Fails with 75 like
// PrivateTempFolder().
std::filesystem::path ProcessTempFolder();

// Marks a file of this process's folder to outlive the run: a document
// handed to a reader, which may open it after the run has ended. Later runs
// leave the folder in place for a day after the last file it kept.
void KeepAfterRun(const std::filesystem::path& file);

// Removes this process's folders (one in each private folder it was given,
// as a library caller may name another for each call), with everything in
// them but the files kept after the run; never a folder of the process it
// was forked from. For a host at its end, or stopped by a
// signal (from another thread: it never waits long for the folder's lock).
void RemoveProcessTempFolder() noexcept;

}  // namespace files
