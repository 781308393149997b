#pragma once
// --jobs N: the sources of a run spread over N worker processes, each this
// program run again on its share (every N-th source), with its own
// temporary folder and its own handling of SIGINT and SIGTERM. A worker
// hands back what each source's run wrote and its status on a pipe of its
// own (its standard output stays the run's); the run that started them
// tells them in the order of the sources. A source whose answer never
// comes, or comes unreadable, failed; the hidden files a worker killed
// outright leaves beside its outputs are removed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/cli/source_list.h"

namespace cli {

// What the run of one source wrote and how it ended.
struct SourceOutcome {
    size_t index = 0;
    int status = 0;
    std::string out;
    std::string err;
};

// The command line the workers are started with; main keeps it.
void KeepCommandLine(int argc, char** argv);

// Starts list.Jobs() workers of the list's subcommand over its sources and
// calls take with each source's outcome, in the order of the sources. A
// source whose worker ended before handing it back failed.
void RunWorkers(const SourceList& list, const std::function<void(const SourceOutcome&)>& take);

// In a worker: hands an outcome back on fd.
void SendOutcome(int fd, const SourceOutcome& outcome);

// Which sources a worker makes, every every-th from first, and the
// descriptors it answers on and tells the files it would leave on
// (RecordLeftFilesIn).
struct WorkerShare {
    int first = 0;
    int every = 1;
    int answers = -1;
    int left = -1;
    // "K/N/ANSWERS/LEFT", as the worker is started with it.
    std::string Text() const;
    static std::optional<WorkerShare> Read(const std::string& text);
};

// The options a worker is started with: the list of all sources (NUL
// separated, so any name passes) and its share (WorkerShare::Text).
inline constexpr const char* kWorkerListOption = "--worker-list";
inline constexpr const char* kWorkerOption = "--worker";

}  // namespace cli
