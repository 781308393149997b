#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/files/descriptor.h"
#include "platform/files/native_path.h"

namespace files {
namespace {

automation::AutomationError AccessError(const std::string& name, const std::string& why) {
    return {75, "Path/File access error: " + name + " " + why};
}

std::string TooLarge(const std::string& name, int64_t mostBytes, std::string_view limitName) {
    std::string text = "Out of memory: " + name + " holds more than " + std::to_string(mostBytes) + " bytes";
    if (!limitName.empty()) text += " (" + std::string(limitName) + ")";
    return text;
}

// A piece of a file read at once.
constexpr size_t kPieceBytes = 64 * 1024;

}  // namespace

void ReadRegularFileInPieces(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName,
                             const std::function<void(std::string_view)>& take) {
    const std::string name = path.string();
    CheckPathText(name);
    // Not blocking on open: a named pipe with no writer answers at once.
    Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) throw automation::AutomationError::FileNotFound();
        throw AccessError(name, std::string("cannot be read (") + std::strerror(error) + ")");
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) throw AccessError(name, "cannot be read");
    if (!S_ISREG(info.st_mode)) throw AccessError(name, "is not a regular file");
    if (info.st_size > mostBytes) throw automation::AutomationError(7, TooLarge(name, mostBytes, limitName));
    // A file that grows meanwhile still meets the bound.
    std::vector<char> buffer(kPieceBytes);
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw AccessError(name, std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) return;
        done += n;
        if (done > mostBytes) throw automation::AutomationError(7, TooLarge(name, mostBytes, limitName));
        take(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
}

std::string ReadRegularFile(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName) {
    std::string bytes;
    ReadRegularFileInPieces(path, mostBytes, limitName, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

}  // namespace files
