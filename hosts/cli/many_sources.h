#pragma once
// A run over many reports: each source in turn (or spread over worker
// processes with --jobs), a failing one told as a run of that source alone
// tells it ("tessera: SOURCE:LINE: ...") while the run goes on, what each
// wrote told in the order of the sources, a progress bar counting
// documents while standard error is a terminal, and a count as the last
// line ("12 made, 1 failed").

#include <cstddef>
#include <functional>
#include <string>

#include "hosts/cli/source_list.h"

namespace cli {

// The words of the closing count.
struct RunCount {
    const char* done;    // "made", "checked"
    const char* failed;  // "failed", "with errors"
    bool failedAreDone;  // a report with errors was checked all the same
};
inline constexpr RunCount kMadeCount{"made", "failed", false};
inline constexpr RunCount kCheckedCount{"checked", "with errors", true};

// Runs one(i, source) for each source of list, the i-th: its exit status,
// nonzero when the source failed (and said so). A CommandError or failed
// call it raises is told and counts as a failure. Returns 1 when any
// failed, else 0.
using EachSource = std::function<int(size_t, const std::string&)>;
int RunEachSource(const SourceList& list, const EachSource& one, RunCount words);

}  // namespace cli
