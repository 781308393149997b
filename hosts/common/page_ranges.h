#pragma once
// Page ranges as lp and pdftoppm users write them: "1-3,7", "5-" (to the
// end). Parsed before the report is read (a bad text is a usage error),
// resolved against the report's page count after.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct PageRange {
    int32_t first = 1;
    std::optional<int32_t> last;  // none: to the last page
};

// nullopt for text that is not a list of ranges.
std::optional<std::vector<PageRange>> ParsePageRanges(const std::string& text);

// Turns the ranges into page numbers in the order given. A page past the
// end fails with a CommandError: "page 9 does not exist: the report has 3
// pages" after "SOURCE: "; so does a list longer than any run should draw.
std::vector<int32_t> ResolvePageRanges(const std::vector<PageRange>& ranges, int32_t pageCount,
                                       const std::string& source);

// The text a page-past-the-end error says.
std::string NoSuchPage(int32_t page, int32_t pageCount);

// CLI11 check for a --pages option.
std::string CheckPageRanges(const std::string& text);

}  // namespace cli
