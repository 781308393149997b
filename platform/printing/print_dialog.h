#pragma once
// The print dialog belongs to the host: the command-line host answers it from
// its flags or a terminal dialog, the web host asks its page. A control only
// learns the chosen queue and copies, or that the user cancelled.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace printing {

struct PrintDialogChoice {
    std::string printerName;
    int32_t copies = 1;
};

// Empty when the user cancelled.
using PrintDialogHandler = std::function<std::optional<PrintDialogChoice>()>;

// Shows the host's dialog and waits for it. Without a host handler there is
// no one to ask, which counts as cancelled.
std::optional<PrintDialogChoice> ShowPrintDialog();

// The host's handler; returns the one it replaces.
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

// Installs a handler for a scope and puts the previous one back after it.
class ScopedPrintDialogHandler {
public:
    explicit ScopedPrintDialogHandler(PrintDialogHandler handler)
        : m_previous(SetPrintDialogHandler(std::move(handler))) {}
    ~ScopedPrintDialogHandler() { SetPrintDialogHandler(std::move(m_previous)); }
    ScopedPrintDialogHandler(const ScopedPrintDialogHandler&) = delete;
    ScopedPrintDialogHandler& operator=(const ScopedPrintDialogHandler&) = delete;

private:
    PrintDialogHandler m_previous;
};

}  // namespace printing
