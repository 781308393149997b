// A web page's messages through the protocol layer: each line of the input
// is one message of one page, sorted as the bridge sorts it, then parsed,
// its arguments mapped to automation values and run against real page
// controls as a worker runs it. The bridge's end of the relay is read here and held to the protocol:
// every message but an answer gets exactly one reply carrying its id, with
// a result or an error; events are JSON objects about objects the page
// made; a PDF link names a file in the worker's own folder.

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "hosts/bridge/page_message.h"
#include "hosts/bridge/relay_channel.h"
#include "hosts/bridge/worker_session.h"
#include "platform/files/temp_folder.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Messages run per input: enough to make objects, load, draw and make a PDF.
constexpr size_t kMostMessages = 16;
// Written on the worker's end after a message is handled: every frame the
// message caused comes before it.
constexpr char kMarker = 'Z';

[[noreturn]] void Broken(const std::string& what, const std::string& message, const std::string& detail) {
    std::fprintf(stderr, "bridge protocol broken: %s\n  message: %.400s\n  got: %.400s\n", what.c_str(),
                 message.c_str(), detail.c_str());
    std::abort();
}

std::string Shown(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The bridge's end of the relay: collects the frames of one message.
class BridgeEnd {
public:
    BridgeEnd() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        m_workerFd = fds[0];
        m_bridgeFd = fds[1];
        m_reader = std::thread([this] { Read(); });
        m_reader.detach();  // lives as long as the process
    }

    int WorkerFd() const { return m_workerFd; }

    // The frames sent since the last call, once the worker's end is quiet.
    std::vector<bridge::Frame> Collect() {
        const std::string marker = bridge::EncodeFrameHeader(static_cast<bridge::FrameKind>(kMarker), 0);
        if (::write(m_workerFd, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) std::abort();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_marked; });
        m_marked = false;
        return std::exchange(m_frames, {});
    }

private:
    bool ReadExactly(char* data, size_t size) {
        while (size > 0) {
            const ssize_t got = ::read(m_bridgeFd, data, size);
            if (got <= 0) return false;
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    void Read() {
        while (true) {
            char header[bridge::kFrameHeaderSize];
            if (!ReadExactly(header, sizeof header)) std::abort();
            uint32_t size = 0;
            for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(header[1 + i])) << (8 * i);
            if (size > bridge::kLargestFrame) Broken("a frame larger than the relay allows", "", std::to_string(size));
            std::string payload(size, '\0');
            if (!ReadExactly(payload.data(), size)) std::abort();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (header[0] == kMarker) {
                m_marked = true;
                m_ready.notify_one();
            } else {
                m_frames.push_back({static_cast<bridge::FrameKind>(header[0]), std::move(payload)});
            }
        }
    }

    int m_workerFd = -1;
    int m_bridgeFd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_marked = false;
    std::vector<bridge::Frame> m_frames;
};

BridgeEnd& Relay() {
    static BridgeEnd* relay = new BridgeEnd;  // never destroyed: its thread reads until the process ends
    return *relay;
}

// What the page expects back for one message, decided apart from the code
// under test.
struct Expected {
    bool reply = true;
    json id;
};

Expected Expect(const std::string& text) {
    const json message = json::parse(text, nullptr, false);
    Expected expected;
    if (!message.is_object()) return expected;
    const auto op = message.find("op");
    if (op != message.end() && op->is_string() && *op == "answer") expected.reply = false;
    const auto id = message.find("id");
    // The id goes back as the reply carries it (numbers JSON cannot hold become null).
    if (id != message.end()) expected.id = json::parse(Shown(*id), nullptr, false);
    return expected;
}

void CheckFrames(const std::string& text, const std::vector<bridge::Frame>& frames, std::set<int>& objects) {
    const Expected expected = Expect(text);
    size_t replies = 0;
    for (const bridge::Frame& frame : frames) {
        switch (frame.kind) {
        case bridge::FrameKind::Reply: {
            ++replies;
            const json reply = json::parse(frame.payload, nullptr, false);
            if (!reply.is_object() || !reply.contains("id")) Broken("a reply that is no object with an id", text, frame.payload);
            if (Shown(reply["id"]) != Shown(expected.id)) Broken("a reply with another id", text, frame.payload);
            const bool result = reply.contains("result");
            const bool error = reply.contains("error");
            if (result == error) Broken("a reply without exactly one of result and error", text, frame.payload);
            if (error && (!reply["error"]["number"].is_number_integer() || !reply["error"]["description"].is_string())) {
                Broken("an error without number and description", text, frame.payload);
            }
            // A page's objects are the ones create answered with.
            if (result && reply["result"].is_object() && reply["result"].value("object", json()).is_number_integer()) {
                objects.insert(reply["result"]["object"].get<int>());
            }
            break;
        }
        case bridge::FrameKind::Event: {
            const json event = json::parse(frame.payload, nullptr, false);
            if (!event.is_object() || !event.contains("event") || !event["event"].is_string()) {
                Broken("an event that is no object named by \"event\"", text, frame.payload);
            }
            if (event.contains("object") && (!event["object"].is_number_integer() || objects.count(event["object"].get<int>()) == 0)) {
                Broken("an event about an object the page never made", text, frame.payload);
            }
            break;
        }
        case bridge::FrameKind::Screen: {
            // A 32-bit head length, the JSON head, then the parts' PNGs.
            const std::string& bytes = frame.payload;
            uint32_t headSize = 0;
            for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
                headSize |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
            }
            if (bytes.size() < 4 || headSize > bytes.size() - 4) Broken("a screen message shorter than its head", text, "");
            const json head = json::parse(bytes.substr(4, headSize), nullptr, false);
            if (!head.is_object() || head.value("event", json()) != "screen" || !head.value("object", json()).is_number_integer() ||
                objects.count(head["object"].get<int>()) == 0 || !head.value("parts", json()).is_array()) {
                Broken("a screen message about no object of the page", text, bytes.substr(4, headSize));
            }
            uint64_t pngs = 0;
            for (const json& part : head["parts"]) pngs += part.value("size", json()).is_number_unsigned() ? part["size"].get<uint64_t>() : 0;
            if (pngs != bytes.size() - 4 - headSize) Broken("a screen message whose parts do not add up", text, bytes.substr(4, headSize));
            break;
        }
        case bridge::FrameKind::PdfLink: {
            const size_t tab = frame.payload.find('\t');
            if (tab == std::string::npos || tab < 32 ||
                frame.payload.find_first_not_of("0123456789abcdef") != tab) {
                Broken("a PDF link without a token that cannot be guessed", text, frame.payload);
            }
            const fs::path path = frame.payload.substr(tab + 1);
            const fs::path own = files::ProcessTempFolder();
            if (path.parent_path() != own && !path.string().starts_with(own.string() + "/")) {
                Broken("a PDF link outside the worker's folder", text, frame.payload);
            }
            break;
        }
        default:
            Broken("a frame of an unknown kind", text, std::string(1, static_cast<char>(frame.kind)));
        }
    }
    if (replies != (expected.reply ? 1u : 0u)) Broken("not exactly one reply per request", text, std::to_string(replies));
}

void CheckRefusal(const std::string& text, const std::string& payload) {
    const json reply = json::parse(payload, nullptr, false);
    if (!reply.is_object() || !reply.contains("id") || !reply["id"].is_null() ||
        !reply["error"]["number"].is_number_integer() || !reply["error"]["description"].is_string()) {
        Broken("a refusal that is no error reply", text, payload);
    }
    const json message = json::parse(text, nullptr, false);
    if (message.is_object()) {
        // Only too deep a nesting refuses a JSON object.
        if (reply["error"]["description"].get<std::string>().find("nested deeper") == std::string::npos) {
            Broken("a JSON object refused", text, payload);
        }
    }
}

// Files a control left behind go with the session, as they go with a worker.
void EmptyOwnFolder() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(files::ProcessTempFolder(), ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    // As a worker: a page's PDF is the page's, never opened on the desktop.
    settings::Mutable().openCommand.clear();
    BridgeEnd& relay = Relay();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        bridge::RelayChannel channel(relay.WorkerFd());
        bridge::WorkerSession session(channel);
        std::set<int> objects;
        size_t from = 0;
        for (size_t count = 0; from <= input.size() && count < kMostMessages; ++count) {
            size_t end = input.find('\n', from);
            if (end == std::string::npos) end = input.size();
            const std::string text = input.substr(from, end - from);
            from = end + 1;
            // The bridge's side first: what it refuses never reaches the worker.
            const bridge::PageMessage sorted = bridge::SortPageMessage(text);
            if (sorted.kind == bridge::PageMessage::Kind::Refused) {
                CheckRefusal(text, sorted.reply);
                continue;
            }
            if ((sorted.kind == bridge::PageMessage::Kind::Answer) == Expect(text).reply) {
                Broken("the bridge sorts an answer as a request or the other way", text, "");
            }
            session.HandleMessage(text);
            CheckFrames(text, relay.Collect(), objects);
        }
    }
    EmptyOwnFolder();
    return 0;
}
