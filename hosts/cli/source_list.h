#pragma once
// SOURCE... and --sources FILE, on the subcommands that make one thing of
// each report (pdf, render, pages, check): the reports of one run, in the
// order given, the named ones first. FILE holds one source a line; "-"
// reads the list from standard input, and then no source may be "-".
// --jobs N spreads them over N worker processes (worker_pool.h).

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

#include "hosts/cli/picture_base.h"

namespace cli {

class SourceList {
public:
    void AddTo(CLI::App& command);
    // Reads the list; a usage error (exit 2) when there is no source,
    // standard input is asked for twice, or base does not suit a source.
    void Resolve(const PictureBase& base);
    const std::vector<std::string>& Sources() const { return m_sources; }
    // A run over many reports: more than one source, or a list. Its outputs
    // are patterns (output_pattern.h) and a count ends it.
    bool Many() const { return m_sources.size() > 1 || !m_listFile.empty() || !m_workerList.empty(); }
    // The subcommand's name, as its workers are started with it.
    const std::string& Subcommand() const { return m_subcommand; }
    // Worker processes to spread the sources over: 1 for none.
    int Jobs() const;
    // In a worker: its share, every Share().second-th source from
    // Share().first; {0, 1} elsewhere.
    std::pair<int, int> Share() const { return m_share; }
    bool InWorker() const { return !m_workerList.empty(); }

private:
    void ReadList();

    std::string m_subcommand;
    std::vector<std::string> m_named;
    std::string m_listFile;
    int m_jobs = 1;
    std::string m_workerList;
    std::string m_worker;
    std::pair<int, int> m_share{0, 1};
    std::vector<std::string> m_sources;
};

}  // namespace cli
