#pragma once
// Reading a whole file named by a setting, a flag or a report: it must be a
// regular file (a device would never end, a named pipe would block) and no
// larger than the caller's bound, else a clear error names it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace files {

// The bytes of the file at path. Fails with 53 ("File not found") when it
// is missing, 75 when it is not a regular file or cannot be read, and 7 when
// it holds more than mostBytes; those texts name the file, and the
// too-large one names limitName (a setting, say) when it is given.
std::string ReadRegularFile(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName = {});

// The same, the bytes handed to take in pieces as they are read, for a file
// that need not be held whole; a failure may come after some pieces.
void ReadRegularFileInPieces(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName,
                             const std::function<void(std::string_view)>& take);

}  // namespace files
