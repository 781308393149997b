#pragma once
// A progress bar on a terminal: pages (or documents) done of all, percentage
// and rate on one line that is redrawn in place.

#include <chrono>
#include <cstdio>

#include "platform/forms/progress.h"

namespace cli {

class TerminalProgress {
public:
    // unit: what it counts, "pages" or "documents".
    explicit TerminalProgress(std::FILE* out, const char* unit = "pages");
    void Show(const forms::ProgressReport& report);
    // Ends the line when one was drawn.
    void Finish();
    // Clears the line drawn, so that a message takes its place; the next
    // Show draws it again.
    void Clear();

private:
    std::FILE* m_out;
    const char* m_unit;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_drawn = false;
};

}  // namespace cli
