/*
 * Gathers bytes in a buffer and writes them to a descriptor opened by the constructor, keeping the
 * errno of the first failure so that every later write is refused. Finish flushes and closes, then
 * on any failure removes the file and throws; Discard closes and removes it without throwing.
 */
#include "platform/files/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/file_error.h"
#include "platform/files/native_path.h"

namespace files {
namespace {

// Bytes gathered before they go to the system: the writers this serves
// hand over many small pieces.
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (w < 0 && errno == EINTR) continue;
        // A write that moved no bytes made no progress, so EIO is reported rather than looping
        // forever.
        if (w <= 0) return w < 0 ? errno : EIO;
        written += static_cast<size_t>(w);
    }
    return 0;
}

FileWriter::FileWriter(std::filesystem::path path) : m_path(std::move(path)) {
    m_fd = ::open(NativePath(m_path), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_fd < 0) throw FileError(errno, m_path.string());
    m_buffer.reserve(kBufferBytes);
}

FileWriter::~FileWriter() {
    if (m_fd >= 0) ::close(m_fd);
}

bool FileWriter::Flush() noexcept {
    if (m_error == 0 && !m_buffer.empty()) m_error = WriteAll(m_fd, m_buffer);
    // Cleared even after a failure, so bytes that will never be written are not held.
    m_buffer.clear();
    return m_error == 0;
}

bool FileWriter::Write(const void* data, size_t size) noexcept {
    if (m_error != 0 || m_fd < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    // With 60 KiB buffered and 8 KiB arriving, 68 KiB passes the bound, so the buffer is flushed
    // first and the piece then appended.
    if (m_buffer.size() + size > kBufferBytes && !Flush()) return false;
    if (size >= kBufferBytes) {
        m_error = WriteAll(m_fd, std::string_view(bytes, size));
        return m_error == 0;
    }
    m_buffer.append(bytes, size);
    return true;
}

void FileWriter::Finish() {
    if (m_fd < 0) return;
    Flush();
    // Some file systems (NFS, a full quota) tell of a failed write only here.
    const int closed = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    // A close interrupted by a signal is not counted as a failure.
    if (m_error == 0 && closed != 0 && closed != EINTR) m_error = closed;
    if (m_error == 0) return;
    ::unlink(m_path.c_str());
    throw FileError(m_error, m_path.string());
}

void FileWriter::Discard() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
}

}  // namespace files
