#include "platform/forms/message_queue.h"

#include <utility>

namespace forms {

MessageQueue& MessageQueue::ForThisThread() {
    thread_local MessageQueue queue;
    return queue;
}

void MessageQueue::Post(Message message) { m_messages.push_back({std::move(message), 0}); }

void MessageQueue::PostQuit(int exitCode) { m_messages.push_back({Message{}, exitCode}); }

bool MessageQueue::PumpPending() {
    while (!m_messages.empty()) {
        if (!m_messages.front().message) {
            // Left at the head, the quit would stop every later pass before
            // the messages behind it; at the back it still reaches the host.
            const int exitCode = m_messages.front().exitCode;
            m_messages.pop_front();
            PostQuit(exitCode);
            return true;
        }
        // Take the message off before running it: it may pump or post again.
        Message message = std::move(m_messages.front().message);
        m_messages.pop_front();
        message();
    }
    return false;
}

std::optional<int> MessageQueue::TakeQuit() {
    for (auto it = m_messages.begin(); it != m_messages.end(); ++it) {
        if (!it->message) {
            int code = it->exitCode;
            m_messages.erase(it);
            return code;
        }
    }
    return std::nullopt;
}

bool MessageQueue::HasQuit() const {
    for (const Entry& e : m_messages) {
        if (!e.message) return true;
    }
    return false;
}

bool PumpPending() { return MessageQueue::ForThisThread().PumpPending(); }

}  // namespace forms
