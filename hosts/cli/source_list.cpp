/*
 * Collects the report sources of a run: those named on the command line, those listed one a line
 * in a --sources file, or the share handed to a worker process. The sources can then be fetched by
 * index. When Many() holds, each source is written to a file in the process's temporary folder,
 * ended by a NUL. Only its end offset is kept in memory, and Source reads it back with pread.
 * Otherwise Source returns the named sources directly. A worker opens the file the starting run
 * wrote and rebuilds the offsets from its NUL bytes.
 */
#include "hosts/cli/source_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string_view>

#include "hosts/cli/interruption.h"
#include "hosts/common/command_error.h"
#include "hosts/cli/output_file.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/worker_pool.h"
#include "platform/files/temp_folder.h"

namespace cli {
namespace {

// A list of a million sources is a few tens of megabytes; more is no list.
constexpr int64_t kMostListBytes = int64_t{256} << 20;
// More workers than this is no longer spreading work.
constexpr int kMostJobs = 256;
// Kept sources are written to the list's file in pieces of about this size.
constexpr size_t kWrittenAtOnce = 64 * 1024;

}  // namespace

void SourceList::AddTo(CLI::App& command) {
    m_subcommand = command.get_name();
    command.add_option("SOURCE", m_named, "report files, http/https URLs, or - for standard input");
    command
        .add_option("--sources", m_listFile,
                    "read the sources from FILE, one a line (a pipe or FIFO too; - for standard input)")
        ->type_name("FILE");
    // 0 asks for one worker a core; CLI::Range caps the count at kMostJobs.
    command.add_option("--jobs,-j", m_jobs, "worker processes to spread the sources over (default 1; 0: one a core)")
        ->check(CLI::Range(0, kMostJobs));
    // What a run with --jobs starts its workers with; not for people.
    command.add_option(kWorkerListOption, m_workerList)->group("");
    command.add_option(kWorkerOption, m_worker)->group("");
}

int SourceList::Jobs() const {
    if (InWorker()) return 1;
    long jobs = m_jobs;
    // sysconf can return -1, which the clamp raises to 1. The upper bound of at least 1 keeps the
    // clamp's low bound below its high one. Example: 8 cores and 3 sources give 3 workers.
    if (jobs == 0) jobs = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(jobs, 1, static_cast<long>(std::max<size_t>(Count(), 1))));
}

SourceList::~SourceList() {
    if (m_fd >= 0) ::close(m_fd);
}

void SourceList::Resolve(const PictureBase& base) { ReadList(base); }

std::string SourceList::Source(size_t i) const {
    if (m_file.empty()) return m_named.at(i);
    // Each entry of m_ends is the offset of a source's closing NUL, and source i starts one byte
    // past the previous entry. Example: "a.txt\0b\0" gives ends 5 and 7, so source 1 is the single
    // byte at 6.
    const uint64_t start = i == 0 ? 0 : uint64_t{m_ends.at(i - 1)} + 1;
    std::string name(m_ends.at(i) - start, '\0');
    for (size_t done = 0; done < name.size();) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped. A
        // return of 0 means the file is shorter than recorded and is reported as EIO.
        const ssize_t n = ::pread(m_fd, name.data() + done, name.size() - done, static_cast<off_t>(start + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw CommandError(SystemReason(m_file.string(), n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    return name;
}

void SourceList::Keep(std::string_view source, const PictureBase& base) {
    // A NUL ends a source in the file (and no path holds one).
    if (source.find('\0') != std::string_view::npos) {
        throw CommandError(m_listFile + ": a source holds a NUL byte", kExitUsage);
    }
    const std::string named(source);
    // Each source goes through the picture base and the standard-input check at the moment it is
    // kept, before any report is read.
    base.FolderFor(named);
    TakeStandardInput(named);
    // Example: keeping "a.txt" first gives 5; keeping "b" next gives 5 + 1 + 1 = 7.
    const uint64_t end = (m_ends.empty() ? 0 : uint64_t{m_ends.back()} + 1) + source.size();
    // The list's own bound keeps it far below this.
    if (end > std::numeric_limits<uint32_t>::max()) throw CommandError(SystemReason(m_file.string(), EFBIG));
    m_ends.push_back(static_cast<uint32_t>(end));
    m_unwritten.append(source);
    m_unwritten += '\0';
    // Kept sources are gathered in memory and written about 64 KiB at a time, not one write each.
    if (m_unwritten.size() >= kWrittenAtOnce) WriteKept();
}

void SourceList::WriteKept() {
    if (const int error = WriteAll(m_fd, m_unwritten)) throw CommandError(SystemReason(m_file.string(), error));
    m_unwritten.clear();
}

void SourceList::ReadList(const PictureBase& base) {
    if (InWorker()) {
        // The whole list of the run that started this worker, and its share.
        const std::optional<WorkerShare> share = WorkerShare::Read(m_worker);
        if (!share) throw CommandError(std::string(kWorkerOption) + ": not a share: " + m_worker, kExitUsage);
        m_share = {share->first, share->every};
        m_answers = share->answers;
        RecordLeftFilesIn(share->left);
        m_file = m_workerList;
        uint64_t at = 0;
        // The run's file holds its list and its named sources.
        ReadNamedFileInPieces(m_workerList, 2 * kMostListBytes, {}, [&](std::string_view piece) {
            for (size_t end = 0; (end = piece.find('\0', end)) != std::string_view::npos; ++end) {
                m_ends.push_back(static_cast<uint32_t>(at + end));
            }
            at += piece.size();
        });
        m_fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) throw CommandError(SystemReason(m_file.string(), errno));
        return;
    }
    // A --sources list read from standard input claims it first, so a "-" among the named sources
    // is then refused.
    if (!m_listFile.empty() && IsStandardInput(m_listFile)) m_standardInput = "--sources " + m_listFile;
    if (!Many()) {
        for (const std::string& source : m_named) {
            base.FolderFor(source);
            TakeStandardInput(source);
        }
    } else {
        m_file = files::ProcessTempFolder() / "sources";
        // O_NOFOLLOW refuses a symbolic link at this name, and mode 0600 limits the new file to
        // its owner.
        m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) throw CommandError(SystemReason(m_file.string(), errno));
        for (const std::string& source : m_named) Keep(source, base);
    }
    if (!m_listFile.empty()) {
        // One line a source, read in pieces: a line may span two.
        std::string line;
        auto takeLine = [&] {
            // A trailing '\r' from CRLF lists is dropped, and empty lines name no source.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) return;
            Keep(line, base);
            line.clear();
        };
        auto take = [&](std::string_view piece) {
            for (size_t start = 0; start < piece.size();) {
                const size_t end = piece.find('\n', start);
                // A line split across two pieces builds up in `line` until its newline arrives.
                line.append(piece.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
                if (end == std::string_view::npos) return;
                takeLine();
                start = end + 1;
            }
        };
        ReadListInPieces(m_listFile, kMostListBytes, take);
        // A last line with no newline is still taken.
        takeLine();
    }
    // Writes whatever is left of the last partial piece.
    if (m_fd >= 0) WriteKept();
    if (Count() == 0) {
        throw CommandError(m_listFile.empty() ? "SOURCE is required" : m_listFile + ": the list names no source",
                           kExitUsage);
    }
}

void SourceList::TakeStandardInput(const std::string& source) {
    if (!IsStandardInput(source)) return;
    // Standard input can be read only once, so a second claim on it is refused, naming both
    // claimants.
    if (!m_standardInput.empty()) {
        throw CommandError(
            m_standardInput + " and " + QuotedName(source) + " both read standard input, which can be read once",
            kExitUsage);
    }
    m_standardInput = source;
}

}  // namespace cli
