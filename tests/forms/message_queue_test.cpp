/*
 * Tests the per-thread message queue and the message-box hook. Posted callbacks run in order
 * during a pass of forms::PumpPending. A pass returns true when it stops at a quit, and it leaves
 * that quit for the host to remove with TakeQuit. Passes may nest, and a throwing message leaves
 * the later ones queued. Message boxes go to the handler that a ScopedMessageBoxHandler last
 * installed, and a box without a title gets the application title. Every test on a thread shares
 * that thread's queue, so the fixture's TearDown empties it between tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"

namespace {

using forms::MessageQueue;

class MessageQueueTest : public ::testing::Test {
protected:
    // Quits are removed before the pump, because a pass stops at a quit and would otherwise leave
    // the messages behind it queued.
    void TearDown() override {
        // Leave the thread's queue empty for the next test.
        while (Queue().TakeQuit()) {
        }
        Queue().PumpPending();
    }
    // Each call returns the calling thread's queue, so a lambda that runs during a pass posts back
    // into the same queue the test fills.
    static MessageQueue& Queue() { return MessageQueue::ForThisThread(); }
    std::vector<std::string> m_log;
};

TEST_F(MessageQueueTest, RunsPendingMessagesInOrderAndPostsOfTheSamePass) {
    Queue().Post([&] { m_log.push_back("a"); });
    Queue().Post([&] {
        m_log.push_back("b");
        // Posted while the pass is running, yet "d" still runs in this same pass, after "c", which
        // was already queued.
        Queue().Post([&] { m_log.push_back("d"); });
    });
    Queue().Post([&] { m_log.push_back("c"); });
    // False, because the pass found no quit.
    EXPECT_FALSE(forms::PumpPending());
    EXPECT_EQ(m_log, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Queue().PendingCount(), 0u);
}

TEST_F(MessageQueueTest, QuitEndsThePassAndStaysForTheHostLoop) {
    Queue().Post([&] { m_log.push_back("before"); });
    // The 3 is the code that TakeQuit hands back later.
    Queue().PostQuit(3);
    Queue().Post([&] { m_log.push_back("after"); });
    // True: the pass ran "before" and stopped at the quit, so "after" is still waiting.
    EXPECT_TRUE(forms::PumpPending());
    EXPECT_EQ(m_log, std::vector<std::string>{"before"});
    // The quit went behind what was posted after it: the next pass runs that
    // and stops at the quit again, which is still there for the host's loop.
    EXPECT_TRUE(forms::PumpPending());
    EXPECT_EQ(m_log, (std::vector<std::string>{"before", "after"}));
    // Only the quit is left now. The pass runs nothing, still returns true, and the quit stays
    // counted as pending.
    EXPECT_TRUE(forms::PumpPending());
    EXPECT_EQ(Queue().PendingCount(), 1u);
    // TakeQuit returns the code and removes the quit, so the next pass runs to the end and returns
    // false.
    EXPECT_EQ(Queue().TakeQuit(), 3);
    EXPECT_FALSE(Queue().HasQuit());
    EXPECT_FALSE(forms::PumpPending());
    EXPECT_EQ(m_log, (std::vector<std::string>{"before", "after"}));
}

TEST_F(MessageQueueTest, MessagesPostedAfterAQuitRunInLaterPassesOfALongLoop) {
    // A download or a page pumps once per step; a host message posted while a
    // quit waits must still run before the loop ends.
    Queue().PostQuit(9);
    int step = 0;
    for (; step < 5; ++step) {
        // Posted at step 1 behind the waiting quit. A later pass runs it, while every pass still
        // reports the quit.
        if (step == 1) Queue().Post([&] { m_log.push_back("posted at step 1"); });
        EXPECT_TRUE(forms::PumpPending()) << step;
    }
    EXPECT_EQ(m_log, std::vector<std::string>{"posted at step 1"});
    EXPECT_EQ(Queue().PendingCount(), 1u) << "only the quit is left, once";
    EXPECT_EQ(Queue().TakeQuit(), 9);
}

TEST_F(MessageQueueTest, AMessageMayPumpAgainWithoutRunningAnythingTwice) {
    // What a host's handler does when it calls into a control that pumps.
    Queue().Post([&] {
        m_log.push_back("outer");
        // This nested pass runs "second" and "third" before the outer message resumes. "outer" is
        // not run again, which shows that a message is off the queue while it runs.
        forms::PumpPending();
        m_log.push_back("outer done");
    });
    Queue().Post([&] { m_log.push_back("second"); });
    Queue().Post([&] { m_log.push_back("third"); });
    forms::PumpPending();
    EXPECT_EQ(m_log, (std::vector<std::string>{"outer", "second", "third", "outer done"}));
}

TEST_F(MessageQueueTest, ReentryDeepInsideAPassIsSafe) {
    // Each message posts the next and pumps from inside itself: a deep chain
    // of nested passes over one queue.
    int depth = 0;
    int maxDepth = 0;
    std::function<void(int)> step = [&](int left) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // Each step posts the next one with one fewer left. So step(50) down to step(0) gives 51
        // nested frames, each inside the previous frame's PumpPending.
        if (left > 0) Queue().Post([&, left] { step(left - 1); });
        forms::PumpPending();
        --depth;
    };
    Queue().Post([&] { step(50); });
    forms::PumpPending();
    EXPECT_EQ(maxDepth, 51);
    EXPECT_EQ(Queue().PendingCount(), 0u);
}

TEST_F(MessageQueueTest, AThrowingMessageLeavesTheRestPending) {
    Queue().Post([] { throw std::runtime_error("handler failed"); });
    Queue().Post([&] { m_log.push_back("later"); });
    // The exception escapes PumpPending. The thrown message is gone, but "later" is still queued,
    // as the count of 1 shows.
    EXPECT_THROW(forms::PumpPending(), std::runtime_error);
    EXPECT_EQ(Queue().PendingCount(), 1u);
    forms::PumpPending();
    EXPECT_EQ(m_log, std::vector<std::string>{"later"});
}

TEST_F(MessageQueueTest, EachThreadHasItsOwnQueue) {
    Queue().Post([&] { m_log.push_back("main"); });
    // Starts at 99 so that a 0 proves the other thread read its own, empty queue.
    size_t otherPending = 99;
    std::thread other([&] {
        otherPending = MessageQueue::ForThisThread().PendingCount();
        forms::PumpPending();
    });
    other.join();
    EXPECT_EQ(otherPending, 0u);
    // The other thread's pump did not run the message that was posted on this thread.
    EXPECT_TRUE(m_log.empty());
    forms::PumpPending();
    EXPECT_EQ(m_log, std::vector<std::string>{"main"});
}

// Defaulted equality lets EXPECT_EQ compare whole vectors of recorded boxes.
struct Box {
    std::string text, title;
    bool operator==(const Box&) const = default;
};

TEST(MessageBox, UntitledBoxesShowTheApplicationTitle) {
    std::vector<Box> boxes;
    // Records each box instead of showing it, for as long as recorder lives.
    forms::ScopedMessageBoxHandler recorder([&](const std::string& text, const std::string& title) {
        boxes.push_back({text, title});
    });
    std::string savedTitle = forms::ApplicationTitle();
    forms::SetApplicationTitle("Corvane Online");
    forms::ShowMessageBox("Last page is currently displayed.", "Alert");
    // No title is given, so the application title set just above is used.
    forms::ShowMessageBox("no title");
    // The saved title is put back so that later tests see the title they had.
    forms::SetApplicationTitle(savedTitle);
    EXPECT_EQ(boxes, (std::vector<Box>{{"Last page is currently displayed.", "Alert"}, {"no title", "Corvane Online"}}));
}

TEST(MessageBox, ScopedHandlerPutsThePreviousOneBack) {
    std::vector<std::string> outer, inner;
    forms::ScopedMessageBoxHandler first([&](const std::string& text, const std::string&) { outer.push_back(text); });
    {
        // Shadows first until the closing brace; on destruction, first takes over again.
        forms::ScopedMessageBoxHandler second([&](const std::string& text, const std::string&) { inner.push_back(text); });
        forms::ShowMessageBox("one", "T");
    }
    forms::ShowMessageBox("two", "T");
    EXPECT_EQ(inner, std::vector<std::string>{"one"});
    EXPECT_EQ(outer, std::vector<std::string>{"two"});
}

TEST(MessageBox, AHandlerMayReplaceItselfWhileItRuns) {
    int calls = 0;
    forms::ScopedMessageBoxHandler scope([&](const std::string&, const std::string&) {
        ++calls;
        // Replaces the handler during its own call. The running handler finishes, and the next box
        // goes to the new one, giving 1 + 10 = 11.
        forms::SetMessageBoxHandler([&](const std::string&, const std::string&) { calls += 10; });
    });
    forms::ShowMessageBox("a", "T");
    forms::ShowMessageBox("b", "T");
    EXPECT_EQ(calls, 11);
}

}  // namespace
