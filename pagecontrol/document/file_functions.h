#pragma once
// The small file functions the handlers and the output code share: names
// for temporary files, the file test and quiet deletion.

#include <cstdint>
#include <string>

namespace tessera {

// Makes a temporary file name "<folder>/<first 3 characters of prefix><4 hex
// digits>.TMP". An empty folder means this process's private temporary folder.
// With unique != 0 the digits are its low 16 bits in upper-case hex and no
// file is made; with 0 a free number is chosen and the file is created
// empty, exclusively (never over an existing file or link). Returns false,
// leaving fileName unchanged, when no folder is available, the prefix holds
// a "/", or no file could be made. Folder and prefix end at a NUL.
bool MakeTempFileName(const std::string& folder, const std::string& prefix, int32_t unique, std::string& fileName);

// True when the path, without surrounding blanks and quotes and one trailing
// "\" or "/", names a regular file that can be opened for reading. Never fails.
bool FileExists(const std::string& path) noexcept;

// Deletes the file; "*" and "?" in the name's last part match several files
// of that one folder. Every error, a missing file included, is ignored.
void DeleteFileQuietly(const std::string& fileName) noexcept;

}  // namespace tessera
