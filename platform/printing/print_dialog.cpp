#include "platform/printing/print_dialog.h"

namespace printing {
namespace {

PrintDialogHandler& Handler() {
    static PrintDialogHandler handler;
    return handler;
}

}  // namespace

std::optional<PrintDialogChoice> ShowPrintDialog() {
    // Copy: the handler may replace itself while it runs.
    PrintDialogHandler handler = Handler();
    if (!handler) return std::nullopt;
    return handler();
}

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace printing
