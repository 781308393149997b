#pragma once
// SOURCE... and --sources FILE, on the subcommands that make one thing of
// each report (pdf, render, pages, check): the reports of one run, in the
// order given, the named ones first. FILE holds one source a line; "-"
// reads the list from standard input, and then no source may be "-".

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cli {

class SourceList {
public:
    void AddTo(CLI::App& command);
    // Reads the list; a usage error (exit 2) when there is no source or
    // standard input is asked for twice.
    void Resolve();
    const std::vector<std::string>& Sources() const { return m_sources; }
    // A run over many reports: more than one source, or a list. Its outputs
    // are patterns (output_pattern.h) and a count ends it.
    bool Many() const { return m_sources.size() > 1 || !m_listFile.empty(); }

private:
    std::vector<std::string> m_named;
    std::string m_listFile;
    std::vector<std::string> m_sources;
};

}  // namespace cli
