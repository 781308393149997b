#pragma once
// A progress bar on a terminal: pages done of pages, percentage and rate on
// one line that is redrawn in place.

#include <chrono>
#include <cstdio>

#include "platform/forms/progress.h"

namespace cli {

class TerminalProgress {
public:
    explicit TerminalProgress(std::FILE* out);
    void Show(const forms::ProgressReport& report);
    // Ends the line when one was drawn.
    void Finish();

private:
    std::FILE* m_out;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_drawn = false;
};

}  // namespace cli
