#pragma once
// One call into the library. The page control keeps process-wide state (the
// settings in force, the message box, progress and print dialog handlers,
// the message queue), so calls are serialised by one lock, and each runs
// with its document's settings in force and the library's own quiet
// handlers installed, all put back when it returns.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/message_box.h"
#include "platform/forms/progress.h"
#include "platform/printing/print_dialog.h"
#include "platform/settings/settings.h"

namespace library {

// True while this thread is inside a call: a writer callback is then
// running, since the library calls out through nothing else.
bool InCall();

class LibraryCall {
public:
    // Locks. Fails with error 5 when this thread is already inside a call (a
    // writer callback calling back in: the call it interrupts is half way
    // through its document's drawing state), and with the setting error
    // while the environment holds a bad TESSERA_* value.
    LibraryCall();
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    // Puts documentSettings in force until the call ends.
    void PutInForce(const settings::Settings& documentSettings);

    // What the print dialog answers during the call (none: cancelled).
    void AnswerPrintDialog(std::optional<printing::PrintDialogChoice> choice) { m_dialogChoice = std::move(choice); }

private:
    // Taken first and given back last: the handlers below belong to the
    // call that holds it.
    class Entry {
    public:
        Entry();
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        std::unique_lock<std::mutex> m_lock;
    };

    Entry m_entry;
    std::optional<settings::Settings> m_saved;
    std::optional<printing::PrintDialogChoice> m_dialogChoice;
    forms::ScopedMessageBoxHandler m_boxes;
    forms::ScopedProgressHandler m_progress;
    printing::ScopedPrintDialogHandler m_dialog;
};

}  // namespace library
