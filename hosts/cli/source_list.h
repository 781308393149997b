#pragma once
// SOURCE... and --sources FILE, on the subcommands that make one thing of
// each report (pdf, render, pages, check): the reports of one run, in the
// order given, the named ones first. FILE holds one source a line; it may
// be a pipe or FIFO ("-" or <(...)); when the list is standard input, no
// source may read it. Standard input is one source, whatever it is called.
// --jobs N spreads them over N worker processes (worker_pool.h).

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/common/picture_base.h"

namespace cli {

class SourceList {
public:
    // How the options AddTo adds are called, for a subcommand's synopsis.
    static constexpr const char* kSynopsis = "SOURCE... [--sources FILE] [--jobs N]";

    SourceList() = default;
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;
    ~SourceList();

    void AddTo(CLI::App& command);
    // Reads the list; a usage error (exit 2) when there is no source,
    // standard input is asked for twice (by any of its names,
    // IsStandardInput), or base does not suit a source.
    void Resolve(const PictureBase& base);
    // The run's sources, in order. The sources of a run over many are kept
    // in a file of the run's temporary folder rather than in memory (a
    // million names would be tens of megabytes), read back one at a time.
    size_t Count() const { return m_file.empty() ? m_named.size() : m_ends.size(); }
    std::string Source(size_t i) const;
    // A run over many reports: more than one source, or a list. Its outputs
    // are patterns (output_pattern.h) and a count ends it.
    bool Many() const { return m_named.size() > 1 || !m_listFile.empty() || !m_workerList.empty(); }
    // The file of a run over many: every source, each ended by a NUL, as
    // its workers read it.
    const std::filesystem::path& File() const { return m_file; }
    // The subcommand's name, as its workers are started with it.
    const std::string& Subcommand() const { return m_subcommand; }
    // Worker processes to spread the sources over: 1 for none.
    int Jobs() const;
    // In a worker: its share, every Share().second-th source from
    // Share().first; {0, 1} elsewhere.
    std::pair<int, int> Share() const { return m_share; }
    bool InWorker() const { return !m_workerList.empty(); }
    // In a worker: the descriptor it hands each source's outcome back on.
    int Answers() const { return m_answers; }

private:
    void ReadList(const PictureBase& base);
    // Adds source to the file; written in pieces.
    void Keep(std::string_view source, const PictureBase& base);
    void WriteKept();
    // Notes a source that reads standard input: a usage error for a second.
    void TakeStandardInput(const std::string& source);

    std::string m_subcommand;
    std::vector<std::string> m_named;
    std::string m_listFile;
    int m_jobs = 1;
    std::string m_workerList;
    std::string m_worker;
    std::pair<int, int> m_share{0, 1};
    int m_answers = -1;
    std::filesystem::path m_file;  // empty: the named sources are the run's
    int m_fd = -1;
    std::string m_unwritten;       // kept, not yet in the file
    std::vector<uint32_t> m_ends;  // where each source's NUL lies in the file
    std::string m_standardInput;   // what reads standard input: a source, or "--sources -"
};

}  // namespace cli
