/*
 * Frames the byte stream between bridge and worker: one kind byte, a little-endian 32-bit length,
 * then the payload. The worker's end writes each frame under a mutex with one scatter write loop,
 * so threads sending at once never interleave, and reads frames with blocking reads, optionally
 * after a poll for a timeout. A failed or zero-byte read or write, or an oversized header, marks
 * the channel closed, after which Send returns false and Receive returns nullopt.
 */
#include "hosts/bridge/relay_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bridge {

std::string EncodeFrameHeader(FrameKind kind, size_t payloadSize) {
    std::string header(kFrameHeaderSize, '\0');
    header[0] = static_cast<char>(kind);
    const auto size = static_cast<uint32_t>(payloadSize);
    // Lowest byte first: a 300-byte payload gives 2C 01 00 00 after the kind byte.
    for (int i = 0; i < 4; ++i) header[1 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return header;
}

std::optional<FrameHeader> DecodeFrameHeader(const char* header) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(header[1 + i])) << (8 * i);
    // Only the length is bounded; the kind byte is passed through as it came.
    if (size > kLargestFrame) return std::nullopt;
    return FrameHeader{static_cast<FrameKind>(header[0]), size};
}

bool RelayChannel::Send(FrameKind kind, std::string_view first, std::string_view second) {
    const std::lock_guard<std::mutex> sending(m_sending);
    if (m_closed) return false;
    const std::string header = EncodeFrameHeader(kind, first.size() + second.size());
    // Three parts, so the two payload halves go out without being joined into one string.
    iovec parts[3] = {{const_cast<char*>(header.data()), header.size()},
                      {const_cast<char*>(first.data()), first.size()},
                      {const_cast<char*>(second.data()), second.size()}};
    size_t left = header.size() + first.size() + second.size();
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a gone peer into an error return instead of SIGPIPE.
        const ssize_t sent = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            m_closed = true;
            return false;
        }
        left -= static_cast<size_t>(sent);
        // After a partial send, whole parts already sent are dropped and the first unsent one is
        // advanced: with parts of 5, 10 and 0 bytes and 8 sent, the header goes and the first half
        // starts 3 bytes in with 7 left.
        size_t skip = static_cast<size_t>(sent);
        while (message.msg_iovlen > 0 && skip >= message.msg_iov[0].iov_len) {
            skip -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov[0].iov_base = static_cast<char*>(message.msg_iov[0].iov_base) + skip;
            message.msg_iov[0].iov_len -= skip;
        }
    }
    return true;
}

bool RelayChannel::ReadExactly(char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(m_fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes read means the other end closed.
        if (got <= 0) {
            m_closed = true;
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool RelayChannel::Readable() {
    // A closed channel reports readable so that the caller's next Receive learns of the end
    // without waiting.
    if (m_closed) return true;
    pollfd entry{m_fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

std::optional<Frame> RelayChannel::Receive(std::optional<std::chrono::milliseconds> timeout) {
    if (m_closed) return std::nullopt;
    if (timeout) {
        pollfd entry{m_fd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, static_cast<int>(timeout->count()));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return std::nullopt;
    }
    char header[kFrameHeaderSize];
    if (!ReadExactly(header, sizeof header)) return std::nullopt;
    const std::optional<FrameHeader> decoded = DecodeFrameHeader(header);
    // A bad length leaves the stream out of step, so nothing after it can be read.
    if (!decoded) {
        m_closed = true;
        return std::nullopt;
    }
    Frame frame;
    frame.kind = decoded->kind;
    frame.payload.resize(decoded->size);
    if (!ReadExactly(frame.payload.data(), decoded->size)) return std::nullopt;
    return frame;
}

}  // namespace bridge
