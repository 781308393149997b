// The two URL downloads of the utility control.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/files/file_error.h"
#include "platform/files/native_path.h"
#include "platform/forms/message_queue.h"
#include "platform/internet/session.h"
#include "platform/codepage/ansi_code_page.h"
#include "utilcontrol/content_check.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace kvrutil {

using codepage::AnsiDecoder;
using files::FileError;
using codepage::EncodeAnsi;
using codepage::ThroughAnsi;
namespace {

// The local file of a download: open for writing, emptied, and locked
// against a second download into the same file while this one runs.
class LocalFile {
public:
    explicit LocalFile(const std::string& path) : m_path(path) {
        if (path.empty()) throw automation::AutomationError(52, "Bad file name or number: the file name is empty");
        files::CheckPathText(path);
        // Not blocking on open, so a FIFO put in the file's place cannot hang
        // the caller; only regular files are written.
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (m_fd < 0) throw FileError(errno, path);
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) Fail(errno);
        if (!S_ISREG(info.st_mode)) Fail(EISDIR);
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                Close();
                throw automation::AutomationError(70, "Permission denied: " + path + " is being written by another download");
            }
            Fail(errno);
        }
        if (::ftruncate(m_fd, 0) != 0) Fail(errno);
        int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) Fail(errno);
    }
    ~LocalFile() { Close(); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    void Write(const char* data, size_t size) {
        while (size > 0) {
            ssize_t written = ::write(m_fd, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                throw FileError(errno, m_path);
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
    }

private:
    [[noreturn]] void Fail(int error) {
        Close();
        throw FileError(error, m_path);
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);  // also releases the lock
        m_fd = -1;
    }

    std::string m_path;
    int m_fd = -1;
};

// Large pages make the first touch of a big body far cheaper.
void AdviseLargePages(std::string& text) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = 2u << 20;
    auto begin = reinterpret_cast<uintptr_t>(text.data());
    uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    uintptr_t last = (begin + static_cast<uintptr_t>(text.capacity())) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)text;
#endif
}

// Room for the next piece of a body. The server's announced length sizes the
// room only up to a bound (a lying Content-Length costs at most that much
// address space, never memory); beyond it, and for bodies of unknown length,
// the text grows by doubling what has arrived, so a large body is still
// copied only a few times.
void MakeRoom(std::string& text, size_t incoming, int64_t announced) {
    constexpr size_t kFirstRoom = size_t{64} << 10;
    constexpr uint64_t kMostAhead = uint64_t{64} << 20;
    const size_t needed = text.size() + incoming;
    if (needed <= text.capacity()) return;
    size_t room = std::max({needed, 2 * text.size(), kFirstRoom});
    if (announced > 0) {
        // A little above the length, for what decoding adds.
        const auto expected = static_cast<uint64_t>(announced) + static_cast<uint64_t>(announced) / 4 + 64;
        if (expected >= needed) room = static_cast<size_t>(std::min(expected, std::max<uint64_t>(room, kMostAhead)));
    }
    // The new room is advised before the text is copied into it, so that
    // the copy already touches large pages.
    std::string grown;
    grown.reserve(room);
    AdviseLargePages(grown);
    grown.append(text);
    text.swap(grown);
}

}  // namespace

std::string CKVRUtilCtrl::DownloadURLAsString(const std::string& url, const std::string& httpUserAgent) {
    return TransferToString(url, httpUserAgent, false);
}

std::string CKVRUtilCtrl::DownloadReportText(const std::string& url, const std::string& httpUserAgent) {
    return TransferToString(url, httpUserAgent, true);
}

std::string CKVRUtilCtrl::TransferToString(const std::string& url, const std::string& httpUserAgent,
                                           bool honourCharset) {
    // Only locals from here on: a pumped message may call into this object.
    std::string text;
    m_httpStatus = 0;
    internet::Session session(EncodeAnsi(httpUserAgent));
    std::unique_ptr<internet::RemoteFile> remote = session.OpenUrl(EncodeAnsi(url));
    const auto status = static_cast<int32_t>(remote->Status());
    m_httpStatus = status;
    // A download started from a pumped message sets its own status; this
    // one's is put back however the reading ends, a failed read included.
    struct KeepStatus {
        int32_t& member;
        int32_t status;
        ~KeepStatus() { member = status; }
    } keepStatus{m_httpStatus, status};
    const int64_t announced = remote->ContentLength();
    const bool utf8Header = honourCharset && codepage::NamesUtf8Charset(remote->ContentType());
    std::optional<AnsiDecoder> decoder;
    if (utf8Header) decoder.emplace(AnsiDecoder::Source::Utf8);
    // Without a charset, a byte-order mark says UTF-8 as well; it is judged
    // once the body's first three bytes have come (or the body ended).
    std::string head;
    char chunk[kStringChunk];
    for (;;) {
        // A quit message ends the pass and stays queued for the host's own
        // loop; the download goes on all the same.
        forms::PumpPending();
        size_t count = remote->Read(chunk, sizeof chunk);
        if (count == 0) break;
        std::string_view piece(chunk, count);
        if (!decoder) {
            head.append(piece);
            if (honourCharset && head.size() < codepage::kUtf8ByteOrderMark.size()) continue;
            decoder.emplace(honourCharset && head.starts_with(codepage::kUtf8ByteOrderMark) ? AnsiDecoder::Source::Utf8
                                                                           : AnsiDecoder::Source::CodePage);
            piece = head;
        }
        MakeRoom(text, piece.size(), announced);
        decoder->Append(text, piece);
    }
    if (!decoder) {
        // A body shorter than the mark.
        decoder.emplace(AnsiDecoder::Source::CodePage);
        decoder->Append(text, head);
    }
    remote.reset();
    decoder->Finish(text);
    return text;
}

int32_t CKVRUtilCtrl::DownloadURLToFile(const std::string& url, const std::string& httpUserAgent,
                                        const std::string& localFilename) {
    std::optional<automation::AutomationError> failure;
    return TransferToFile(url, httpUserAgent, localFilename, "", failure);
}

void CKVRUtilCtrl::DownloadURLToCheckedFile(const std::string& url, const std::string& httpUserAgent,
                                            const std::string& localFilename, const std::string& kind) {
    std::optional<automation::AutomationError> failure;
    TransferToFile(url, httpUserAgent, localFilename, kind, failure);
    if (failure) throw *failure;
}

int32_t CKVRUtilCtrl::TransferToFile(const std::string& url, const std::string& httpUserAgent,
                                     const std::string& localFilename, const std::string& kind,
                                     std::optional<automation::AutomationError>& failure) {
    ContentCheck check(kind, url);
    // The file first: a file that cannot be made fails before any request.
    LocalFile file(ThroughAnsi(localFilename));
    int32_t total = 0;
    // Reads of up to 19999 bytes land side by side in one buffer that goes
    // to the file when full, at the end, and after a network failure.
    constexpr size_t kWriteBuffer = 64 * kFileChunk;
    std::vector<char> pending(kWriteBuffer);
    size_t filled = 0;
    m_httpStatus = 0;
    try {
        internet::Session session(EncodeAnsi(httpUserAgent));
        std::unique_ptr<internet::RemoteFile> remote = session.OpenUrl(EncodeAnsi(url));
        m_httpStatus = static_cast<int32_t>(remote->Status());
        for (;;) {
            size_t count = remote->Read(pending.data() + filled, kFileChunk);
            if (count == 0) break;
            // The count is 32 bits; a body beyond that is still written whole.
            total = static_cast<int32_t>(std::min<int64_t>(int64_t{total} + static_cast<int64_t>(count),
                                                           std::numeric_limits<int32_t>::max()));
            filled += count;
            // Judged once it is kept: a refused piece still goes to the file.
            check.Take(std::string_view(pending.data() + filled - count, count));
            if (kWriteBuffer - filled < kFileChunk) {
                file.Write(pending.data(), filled);
                filled = 0;
            }
        }
        check.Finish();
    } catch (const internet::InternetError& error) {
        // A network failure keeps what came; the caller sees the count.
        failure = error;
    } catch (const automation::AutomationError& error) {
        if (!ContentCheck::IsRefusal(error.Number())) throw;
        failure = error;
    }
    file.Write(pending.data(), filled);
    return total;
}

}  // namespace kvrutil
