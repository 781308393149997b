#include "platform/forms/progress.h"

namespace forms {
namespace {

ProgressHandler& Handler() {
    static ProgressHandler handler;
    return handler;
}

}  // namespace

void ReportProgress(const ProgressReport& report) {
    // A copy: the handler may replace itself.
    ProgressHandler handler = Handler();
    if (handler) handler(report);
}

ProgressHandler SetProgressHandler(ProgressHandler handler) { return std::exchange(Handler(), std::move(handler)); }

}  // namespace forms
