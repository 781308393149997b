/*
 * Draws a one-line progress bar that each Show overwrites in place with a carriage return and an
 * erase-line escape; m_drawn records whether a line is on screen, so Clear and Finish write only
 * after a Show has drawn.
 */
#include "hosts/cli/terminal_progress.h"

#include <algorithm>
#include <string>

namespace cli {
namespace {

constexpr int kBarCells = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, const char* unit)
    : m_out(out), m_unit(unit), m_start(std::chrono::steady_clock::now()) {}

void TerminalProgress::Show(const forms::ProgressReport& report) {
    const auto now = std::chrono::steady_clock::now();
    const int64_t done = report.value - report.minimum;
    const int64_t total = report.maximum - report.minimum;
    // Redrawing every page of a fast run would cost more than the pages.
    if (m_drawn && done < total && now - m_lastDraw < kRedrawEvery) return;
    m_lastDraw = now;
    // A zero or negative span gives 0%; for example 45 done of 90 gives share 0.5, so 15 of the 30
    // cells and 50%.
    const double share = total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0) : 0;
    const int cells = static_cast<int>(share * kBarCells);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // The rate counts from construction, not from the last draw.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string bar(static_cast<size_t>(cells), '#');
    bar.append(static_cast<size_t>(kBarCells - cells), '-');
    std::fprintf(m_out, "\r\033[K[%s] %lld/%lld %s %3d%% %.1f %s/s", bar.c_str(), static_cast<long long>(done),
                 static_cast<long long>(total), m_unit, static_cast<int>(share * 100), rate, m_unit);
    std::fflush(m_out);
    m_drawn = true;
}

void TerminalProgress::Clear() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_drawn = false;
}

void TerminalProgress::Finish() {
    if (!m_drawn) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_drawn = false;
}

}  // namespace cli
