#include "hosts/cli/source_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "hosts/cli/command_error.h"
#include "hosts/cli/report_source.h"
#include "hosts/cli/worker_pool.h"

namespace cli {
namespace {

// A list of a million sources is a few tens of megabytes; more is no list.
constexpr int64_t kMostListBytes = int64_t{256} << 20;
// More workers than this is no longer spreading work.
constexpr int kMostJobs = 256;

}  // namespace

void SourceList::AddTo(CLI::App& command) {
    m_subcommand = command.get_name();
    command.add_option("SOURCE", m_named, "report files, http/https URLs, or - for standard input");
    command.add_option("--sources", m_listFile, "read the sources from FILE, one a line (- for standard input)")
        ->type_name("FILE");
    command.add_option("--jobs,-j", m_jobs, "worker processes to spread the sources over (default 1; 0: one a core)")
        ->check(CLI::Range(0, kMostJobs));
    // What a run with --jobs starts its workers with; not for people.
    command.add_option(kWorkerListOption, m_workerList)->group("");
    command.add_option(kWorkerOption, m_worker)->group("");
}

int SourceList::Jobs() const {
    if (InWorker()) return 1;
    long jobs = m_jobs;
    if (jobs == 0) jobs = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp<long>(jobs, 1, static_cast<long>(std::max<size_t>(m_sources.size(), 1))));
}

void SourceList::Resolve(const PictureBase& base) {
    ReadList();
    for (const std::string& source : m_sources) base.FolderFor(source);
}

void SourceList::ReadList() {
    if (InWorker()) {
        // The whole list of the run that started this worker, and its share.
        if (std::sscanf(m_worker.c_str(), "%d/%d", &m_share.first, &m_share.second) != 2 || m_share.second < 1 ||
            m_share.first < 0 || m_share.first >= m_share.second) {
            throw CommandError(std::string(kWorkerOption) + ": not a share: " + m_worker, kExitUsage);
        }
        const std::string text = ReadNamedFile(m_workerList, kMostListBytes);
        m_sources.clear();
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
            m_sources.push_back(text.substr(start, end - start));
        }
        return;
    }
    m_sources = m_named;
    if (!m_listFile.empty()) {
        if (m_listFile == "-" && std::count(m_named.begin(), m_named.end(), "-") > 0) {
            throw CommandError("--sources -: standard input holds the list, so no source may be -", kExitUsage);
        }
        const std::string text = m_listFile == "-" ? ReadStandardInput("--sources -", kMostListBytes, "")
                                                   : ReadNamedFile(m_listFile, kMostListBytes);
        // Read in place: a list of 100,000 names is megabytes, held once.
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string_view line(text.data() + start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.empty()) continue;
            if (line == "-" && m_listFile == "-") {
                throw CommandError("--sources -: standard input holds the list, so no source may be -", kExitUsage);
            }
            m_sources.emplace_back(line);
        }
        m_sources.shrink_to_fit();
    }
    if (m_sources.empty()) {
        throw CommandError(m_listFile.empty() ? "SOURCE is required" : m_listFile + ": the list names no source",
                           kExitUsage);
    }
    if (std::count(m_sources.begin(), m_sources.end(), "-") > 1) {
        throw CommandError("-: standard input can be read once", kExitUsage);
    }
}

}  // namespace cli
