/*
 * Parses page lists such as "1-3,7" or "5-" into ranges before the report is read, then expands
 * them against the page count into page numbers in the order given, repeats kept; CheckPageRanges
 * wraps the parser as an option check.
 */
#include "hosts/common/page_ranges.h"

#include <charconv>
#include <string_view>

#include "hosts/common/command_error.h"

namespace cli {
namespace {

// A list text longer than this is no one's page list.
constexpr size_t kLongestText = 4096;
// Pages one run draws at most, repeats included: ten times the most pages
// a report can have.
constexpr size_t kMostPages = 200000;

std::optional<int32_t> PageNumber(std::string_view text) {
    // At most 9 digits, so the value fits int32_t and from_chars cannot overflow; signs, spaces
    // and 0 are refused, while "007" gives 7.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<PageRange>> ParsePageRanges(const std::string& text) {
    if (text.empty() || text.size() > kLongestText) return std::nullopt;
    std::vector<PageRange> ranges;
    std::string_view rest(text);
    while (true) {
        const size_t comma = rest.find(',');
        // An empty item, as in "1,,2" or a trailing comma, fails in PageNumber.
        const std::string_view item = rest.substr(0, comma);
        // The item splits at its first dash: "5-" leaves last open, and "-5", "3-1" and "1-2-3"
        // fail, the last because "2-3" is no number.
        const size_t dash = item.find('-');
        PageRange range;
        if (dash == std::string_view::npos) {
            auto page = PageNumber(item);
            if (!page) return std::nullopt;
            range.first = *page;
            range.last = *page;
        } else {
            auto first = PageNumber(item.substr(0, dash));
            if (!first) return std::nullopt;
            range.first = *first;
            if (dash + 1 < item.size()) {
                auto last = PageNumber(item.substr(dash + 1));
                if (!last || *last < *first) return std::nullopt;
                range.last = *last;
            }
        }
        ranges.push_back(range);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return ranges;
}

std::string NoSuchPage(int32_t page, int32_t pageCount) {
    return "page " + std::to_string(page) + " does not exist: the report has " + std::to_string(pageCount) +
           (pageCount == 1 ? " page" : " pages");
}

std::vector<int32_t> ResolvePageRanges(const std::vector<PageRange>& ranges, int32_t pageCount,
                                       const std::string& source) {
    std::vector<int32_t> pages;
    for (const PageRange& range : ranges) {
        // An open range ends at the page count: "5-" with 7 pages gives 5, 6, 7, while with 3
        // pages it fails on its first page.
        const int32_t last = range.last.value_or(pageCount);
        if (range.first > pageCount) throw CommandError(source + ": " + NoSuchPage(range.first, pageCount));
        if (last > pageCount) throw CommandError(source + ": " + NoSuchPage(last, pageCount));
        // Here last is at least first, so the count added is positive; the cap is checked before
        // any page of the range is pushed.
        if (pages.size() + static_cast<size_t>(last - range.first + 1) > kMostPages) {
            throw CommandError("the page list names more than " + std::to_string(kMostPages) + " pages");
        }
        for (int32_t page = range.first; page <= last; ++page) pages.push_back(page);
    }
    return pages;
}

std::string CheckPageRanges(const std::string& text) {
    // An empty string means the text is accepted, as CLI11 checks expect.
    return ParsePageRanges(text) ? std::string() : "not a list of pages such as 1-3,7: " + text;
}

}  // namespace cli
