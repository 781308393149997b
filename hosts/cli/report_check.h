#pragma once
// The report checker: reads a report's lines as the page control does and
// finds, without drawing anything, what would fail or silently do nothing.
// For the people who write report generators: it is how they find their
// mistakes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Finding {
    int64_t line = 0;  // from 1, as an editor counts
    bool error = true;  // else a warning
    std::string message;
};

struct CheckResult {
    std::vector<Finding> findings;  // the first kMostFindings, in line order
    int64_t errors = 0;              // all of them, kept or not
    int64_t warnings = 0;
};

// Findings kept beyond this are only counted: a broken generator can write
// millions of bad lines.
inline constexpr size_t kMostFindings = 1000;

// reportFolder: the folder of a local report, whose files its pictures and
// attachments may name by relative path; none for a report from a URL or
// from standard input.
CheckResult CheckReport(const std::string& text, const std::optional<std::filesystem::path>& reportFolder);

}  // namespace cli
