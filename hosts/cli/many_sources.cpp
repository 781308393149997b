#include "hosts/cli/many_sources.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "hosts/common/command_error.h"
#include "hosts/cli/output_file.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/terminal_progress.h"
#include "hosts/cli/worker_pool.h"
#include "platform/automation/automation_error.h"

namespace cli {
namespace {

// Free heap memory a run keeps rather than give back (see RunEachSource).
constexpr int kKeptHeapBytes = 16 << 20;

// A failure of source as the run tells it (NamingSource).
std::string FailureOf(const std::string& source, const std::string& message) {
    return "tessera: " + NamingSource(source, message) + "\n";
}

// The exit status of one source, its failure told on standard error.
int RunOne(const std::string& source, size_t i, const EachSource& one) {
    try {
        return one(i, source);
    } catch (const CommandError& e) {
        std::cout.flush();
        std::cerr << FailureOf(source, e.what());
        return e.Status();
    } catch (const automation::AutomationError& e) {
        // Without the control no source can be made: the run stops, saying how to register it.
        if (e.Number() == automation::AutomationError::CantCreateObject().Number()) throw;
        std::cout.flush();
        std::cerr << FailureOf(source, DescribeFailure(source, nullptr, e));
        return kExitFailed;
    }
}

// A worker's share: what each source writes goes back to the run that
// started it, which tells it in turn.
// Outcomes are handed back once their outputs are in place.
void RunShare(const SourceList& list, const EachSource& one) {
    const auto [first, every] = list.Share();
    OutputGroup group;
    std::vector<SourceOutcome> waiting;
    auto finishGroup = [&] {
        for (const OutputGroup::Failure& f : group.Finish()) {
            for (SourceOutcome& o : waiting) {
                if (o.index != f.source) continue;
                o.err += FailureOf(list.Source(o.index), f.message);
                o.status = kExitFailed;
            }
        }
        for (const SourceOutcome& o : waiting) SendOutcome(list.Answers(), o);
        waiting.clear();
    };
    for (size_t i = static_cast<size_t>(first); i < list.Count(); i += static_cast<size_t>(every)) {
        std::ostringstream out, err;
        std::streambuf* const coutWas = std::cout.rdbuf(out.rdbuf());
        std::streambuf* const cerrWas = std::cerr.rdbuf(err.rdbuf());
        group.SetSource(i);
        const int status = RunOne(list.Source(i), i, one);
        std::cout.rdbuf(coutWas);
        std::cerr.rdbuf(cerrWas);
        waiting.push_back({i, status, out.str(), err.str()});
        if (group.Due()) finishGroup();
    }
    finishGroup();
}

}  // namespace

int RunEachSource(const SourceList& list, const EachSource& one, RunCount words) {
    // Each document's PDF compressor takes and frees a few hundred kilobytes
    // at the top of the heap; with glibc's default trim threshold every
    // document gives them back to the kernel and faults them in again, which
    // cost a third of a small document's time. A run keeps that much.
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    if (list.InWorker()) {
        RunShare(list, one);
        return 0;
    }
    const size_t count = list.Count();
    std::optional<TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr, "documents");
    int64_t failed = 0;
    int64_t done = 0;
    std::vector<bool> failedSources(count);
    auto counted = [&](size_t i, int status) {
        if (status != 0) {
            failedSources[i] = true;
            ++failed;
        }
        ++done;
        if (terminal) terminal->Show(forms::ProgressReport{done, 0, static_cast<int64_t>(count), ""});
    };
    if (list.Jobs() > 1) {
        RunWorkers(list, [&](const SourceOutcome& outcome) {
            if (terminal && !outcome.err.empty()) terminal->Clear();
            std::cout << outcome.out << std::flush;
            std::cerr << outcome.err << std::flush;
            counted(outcome.index, outcome.status);
        });
    } else {
        OutputGroup group;
        auto finishGroup = [&] {
            for (const OutputGroup::Failure& f : group.Finish()) {
                if (terminal) terminal->Clear();
                std::cerr << FailureOf(list.Source(f.source), f.message);
                if (!failedSources[f.source]) ++failed;
                failedSources[f.source] = true;
            }
        };
        for (size_t i = 0; i < count; ++i) {
            // What a source says starts on a line of its own.
            if (terminal) terminal->Clear();
            group.SetSource(i);
            counted(i, RunOne(list.Source(i), i, one));
            if (group.Due()) finishGroup();
        }
        finishGroup();
    }
    if (terminal) terminal->Finish();
    std::cout.flush();
    const auto all = static_cast<int64_t>(count);
    std::cerr << (words.failedAreDone ? all : all - failed) << ' ' << words.done << ", " << failed << ' '
              << words.failed << '\n';
    return failed > 0 ? kExitFailed : 0;
}

}  // namespace cli
