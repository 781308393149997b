#pragma once
// The report checker: reads a report's lines with the page control's own
// splitter, command table and field readers, and finds without drawing what
// would fail on some target (an error) or silently draw nothing or lose
// something (a warning). It reads local pictures the report names, but
// fetches no picture or attachment URL. For the people who write report
// generators, through any host: the command line, the C library.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessera {

class PageReader;

struct Finding {
    int64_t line = 0;   // from 1, as an editor counts
    bool error = true;  // else a warning
    // In the words every host uses for a failing line: "Text: field 3 (y) ...".
    std::string message;
};

struct CheckResult {
    std::vector<Finding> findings;  // the first kMostFindings, in line order
    int64_t errors = 0;             // all of them, kept or not
    int64_t warnings = 0;
};

// Findings kept beyond this are only counted: a broken generator can write
// millions of bad lines.
inline constexpr size_t kMostFindings = 1000;

// reportFolder: the folder whose files the report's pictures may name by
// relative path, as drawing allows (a report file's folder); empty for a
// report from a URL or from standard input, which read no local file.
CheckResult CheckReport(const PageReader& report, const std::filesystem::path& reportFolder);
// The same for a report text, split as the page control splits it.
CheckResult CheckReportText(std::string text, const std::filesystem::path& reportFolder);

}  // namespace tessera
