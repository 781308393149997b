#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

std::string ReadRegularFile(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName) {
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
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    for (;;) {
        // One byte of room past the size seen: a file that grows meanwhile
        // still meets the bound.
        if (done == bytes.size()) {
            if (static_cast<int64_t>(done) >= mostBytes + 1) break;
            bytes.resize(std::min<size_t>(static_cast<size_t>(mostBytes) + 1, done + 64 * 1024));
        }
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw AccessError(name, std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (static_cast<int64_t>(done) > mostBytes) throw automation::AutomationError(7, TooLarge(name, mostBytes, limitName));
    bytes.resize(done);
    return bytes;
}

}  // namespace files
