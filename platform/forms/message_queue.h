#pragma once
// The per-thread window message queue: hosts post messages (callbacks) and
// the controls let them run between steps of long work with PumpPending, the
// way a user-interface thread stays responsive. A quit message ends a pass
// and is posted again, so the host's own loop still receives it and what was
// posted after it runs in later passes.

#include <deque>
#include <functional>
#include <optional>

namespace forms {

class MessageQueue {
public:
    using Message = std::function<void()>;

    // The queue of the calling thread.
    static MessageQueue& ForThisThread();

    void Post(Message message);
    void PostQuit(int exitCode = 0);

    // One pass: runs pending messages in order until the queue is empty, or
    // until a quit message comes up, which is taken off and posted again with
    // its exit code behind the rest. Returns true when the pass stopped at a
    // quit message. Messages posted
    // by a running message run in the same pass. Re-entrant: a message may
    // itself call PumpPending. A message that throws ends the pass with its
    // exception; it is already off the queue and the rest stay pending.
    bool PumpPending();

    // The host's loop: the pending quit code, taken off the queue.
    std::optional<int> TakeQuit();
    bool HasQuit() const;
    size_t PendingCount() const { return m_messages.size(); }

private:
    struct Entry {
        Message message;  // empty for a quit message
        int exitCode = 0;
    };
    std::deque<Entry> m_messages;
};

// Shorthand for MessageQueue::ForThisThread().PumpPending().
bool PumpPending();

}  // namespace forms
