#pragma once
// Progress of long work, routed to the host: the command-line host draws a
// terminal progress bar, tests record the reports. Without a handler
// progress goes nowhere.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace forms {

struct ProgressReport {
    int64_t value = 0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    std::string text;  // the percentage as the control shows it, "50%"
};

using ProgressHandler = std::function<void(const ProgressReport&)>;

void ReportProgress(const ProgressReport& report);

// The host's handler; returns the one it replaces.
ProgressHandler SetProgressHandler(ProgressHandler handler);

class ScopedProgressHandler {
public:
    explicit ScopedProgressHandler(ProgressHandler handler) : m_previous(SetProgressHandler(std::move(handler))) {}
    ~ScopedProgressHandler() { SetProgressHandler(std::move(m_previous)); }
    ScopedProgressHandler(const ScopedProgressHandler&) = delete;
    ScopedProgressHandler& operator=(const ScopedProgressHandler&) = delete;

private:
    ProgressHandler m_previous;
};

}  // namespace forms
