#pragma once
// The pipe between the bridge and one page's worker: a stream socket pair
// carrying frames of one kind byte and a 32-bit length, then the payload.
// The worker's end is this blocking channel; the bridge reads its end
// asynchronously (page_session.cpp) with the same frame layout.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

enum class FrameKind : char {
    PageMessage = 'M',  // bridge → worker: a text message of the page
    Event = 'E',        // worker → bridge: an event for the page
    Reply = 'R',        // worker → bridge: the reply to one call of the page
    PdfLink = 'P',      // worker → bridge: "token\tpath" of the copy of a PDF kept for a link
    Screen = 'S',       // worker → bridge: a binary message for the page (screen_delta.h)
};

struct Frame {
    FrameKind kind = FrameKind::PageMessage;
    std::string payload;
};

inline constexpr size_t kFrameHeaderSize = 5;
// Frames larger than this are a broken peer, never a message.
inline constexpr uint32_t kLargestFrame = 256u << 20;

std::string EncodeFrameHeader(FrameKind kind, size_t payloadSize);

struct FrameHeader {
    FrameKind kind = FrameKind::PageMessage;
    uint32_t size = 0;
};
// The kind and payload size of a header of kFrameHeaderSize bytes; nullopt when the size is beyond
// kLargestFrame (a broken peer).
std::optional<FrameHeader> DecodeFrameHeader(const char* header);

class RelayChannel {
public:
    explicit RelayChannel(int fd) : m_fd(fd) {}

    // False when the other end is gone. Threads may send at once: each
    // frame goes whole.
    bool Send(FrameKind kind, const std::string& payload) { return Send(kind, payload, {}); }
    // One frame whose payload is first then second, without joining them.
    bool Send(FrameKind kind, std::string_view first, std::string_view second);

    // The next frame; nullopt when the other end closed (m_closed) or, with a
    // timeout, when none came in time.
    std::optional<Frame> Receive(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // True when a frame (or the end) can be read without waiting.
    bool Readable();
    bool Closed() const { return m_closed; }

private:
    bool ReadExactly(char* data, size_t size);

    int m_fd;
    std::atomic<bool> m_closed = false;
    std::mutex m_sending;
};

}  // namespace bridge
