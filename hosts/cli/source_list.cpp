#include "hosts/cli/source_list.h"

#include <algorithm>
#include <sstream>

#include "hosts/cli/command_error.h"
#include "hosts/cli/report_source.h"

namespace cli {
namespace {

// A list of a million sources is a few tens of megabytes; more is no list.
constexpr int64_t kMostListBytes = int64_t{256} << 20;

}  // namespace

void SourceList::AddTo(CLI::App& command) {
    command.add_option("SOURCE", m_named, "report files, http/https URLs, or - for standard input");
    command.add_option("--sources", m_listFile, "read the sources from FILE, one a line (- for standard input)")
        ->type_name("FILE");
}

void SourceList::Resolve() {
    m_sources = m_named;
    if (!m_listFile.empty()) {
        if (m_listFile == "-" && std::count(m_named.begin(), m_named.end(), "-") > 0) {
            throw CommandError("--sources -: standard input holds the list, so no source may be -", kExitUsage);
        }
        const std::string text = m_listFile == "-" ? ReadStandardInput("--sources -", kMostListBytes, "")
                                                   : ReadNamedFile(m_listFile, kMostListBytes);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            if (line == "-" && m_listFile == "-") {
                throw CommandError("--sources -: standard input holds the list, so no source may be -", kExitUsage);
            }
            m_sources.push_back(line);
        }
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
