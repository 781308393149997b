#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

// The file at path opened for reading (a descriptor for the caller to
// close), after the checks both readers make; its size in size.
int OpenRegular(const std::string& name, int64_t mostBytes, std::string_view limitName, int64_t& size) {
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
    size = info.st_size;
    return fd.Release();
}

}  // namespace

std::string ReadRegularFile(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName) {
    const std::string name = path.string();
    int64_t size = 0;
    const Descriptor fd(OpenRegular(name, mostBytes, limitName, size));
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    for (;;) {
        // One byte of room past the size seen: a file that grows meanwhile
        // still meets the bound.
        if (done == bytes.size()) {
            if (static_cast<int64_t>(done) >= mostBytes + 1) break;
            bytes.resize(std::min<size_t>(static_cast<size_t>(mostBytes) + 1, done + kPieceBytes));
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

void ReadRegularFileInPieces(const std::filesystem::path& path, int64_t mostBytes, std::string_view limitName,
                             const std::function<void(std::string_view)>& take) {
    const std::string name = path.string();
    int64_t size = 0;
    const Descriptor fd(OpenRegular(name, mostBytes, limitName, size));
    // No larger than the file needs, and never the whole of a large one.
    const size_t room = std::min<size_t>(kPieceBytes, static_cast<size_t>(size) + 1);
    const std::unique_ptr<char[]> buffer(new char[room]);
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.get(), room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw AccessError(name, std::string("cannot be read (") + std::strerror(errno) + ")");
        if (n == 0) return;
        done += n;
        // A file that grows meanwhile still meets the bound.
        if (done > mostBytes) throw automation::AutomationError(7, TooLarge(name, mostBytes, limitName));
        take(std::string_view(buffer.get(), static_cast<size_t>(n)));
    }
}

}  // namespace files
