#pragma once
// What a run does when SIGINT or SIGTERM stops it: it removes the files it
// was writing and its temporary folder, cancels the print jobs it began,
// and exits with 128 plus the signal's number (130, 143).
//
// The signal handler only writes the signal's number into a pipe; a thread
// of its own does the work, so nothing unsafe runs inside the handler and
// no signal mask is passed on to the programs a run starts.

#include <filesystem>

namespace cli {

// Installs the handlers and starts the thread; once per process.
void WatchForInterruption();

// In a --jobs worker: every file a RemovedOnInterruption names is also told
// on fd, a file the run that started the worker reads should the worker be
// killed outright (SIGKILL), when nothing of it can remove them.
void RecordLeftFilesIn(int fd);

// In the run that started a worker, after it has ended: removes the files
// its record (RecordLeftFilesIn) names as still waiting.
void RemoveLeftFiles(int fd);

// A file removed should the run be stopped while the object lives.
class RemovedOnInterruption {
public:
    explicit RemovedOnInterruption(std::filesystem::path file);
    ~RemovedOnInterruption();
    RemovedOnInterruption(const RemovedOnInterruption&) = delete;
    RemovedOnInterruption& operator=(const RemovedOnInterruption&) = delete;

private:
    std::filesystem::path m_file;
};

}  // namespace cli
