#include "hosts/cli/output_pattern.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "hosts/common/command_error.h"
#include "hosts/common/report_source.h"

namespace cli {
namespace {

// Padding wider than this is no number of ours.
constexpr int kWidestPadding = 9;

}  // namespace

int ReadPadding(const std::string& pattern, size_t& at) {
    int width = 0;
    if (at < pattern.size() && pattern[at] == '0') {
        ++at;
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && width <= kWidestPadding) {
            width = width * 10 + (pattern[at] - '0');
            ++at;
        }
    }
    return width > kWidestPadding ? -1 : width;
}

std::string Padded(int64_t number, int width) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
    return text;
}

namespace {

// A name that, as a part of a path, is no file of its own.
bool NamesNoFile(const std::string& name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

std::string SourceStem(const std::string& source) {
    if (source == "-") return "stdin";
    const std::string whole = SourceTitle(source);
    std::string name = whole;
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // "...txt" would give "..": the output would leave its folder.
    if (NamesNoFile(name)) name = whole;
    if (NamesNoFile(name)) name = name.empty() ? "_" : std::string(name.size(), '_');
    return name;
}

std::string PagePattern::NameOf(int32_t page) const { return before + Padded(page, width) + after; }

std::optional<PagePattern> FindPagePattern(const std::string& name) {
    PagePattern pattern;
    bool found = false;
    std::string* into = &pattern.before;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            *into += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            *into += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        const int width = ReadPadding(name, j);
        if (found || j >= name.size() || name[j] != 'd' || width < 0) {
            *into += name[i];  // not a pattern: kept as written
            continue;
        }
        found = true;
        pattern.width = width;
        into = &pattern.after;
        i = j;
    }
    if (!found) return std::nullopt;
    return pattern;
}


std::string OutputFor(const std::string& pattern, const std::string& source, size_t index, bool pagePattern) {
    const auto ordinal = static_cast<int64_t>(index) + 1;
    std::string name;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            name += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            name += pagePattern ? "%%" : "%";
            ++i;
            continue;
        }
        if (pattern[i + 1] == 's') {
            // A "%" in a file's name is no page number.
            for (char c : SourceStem(source)) name += (c == '%' && pagePattern) ? std::string("%%") : std::string(1, c);
            ++i;
            continue;
        }
        size_t j = i + 1;
        const int width = ReadPadding(pattern, j);
        if (j < pattern.size() && pattern[j] == 'n' && width >= 0) {
            name += Padded(ordinal, width);
            i = j;
            continue;
        }
        name += pattern[i];  // not ours: kept as written
    }
    // A made name is a file: "-" would be standard output.
    return name == "-" ? "./-" : name;
}

namespace {

// Digits of the most pages a report holds (32767): a number padded to these
// is always as long, so it cannot run into digits beside it.
constexpr int kPageNumberDigits = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A usage error when name's page number may run into digits beside it,
// which another source's name could have as a part of its page number.
void CheckPageNumberStandsApart(const std::string& pattern, const std::string& name) {
    const std::optional<PagePattern> page = FindPagePattern(name);
    if (!page || page->width >= kPageNumberDigits) return;
    const bool before = !page->before.empty() && IsDigit(page->before.back());
    const bool after = !page->after.empty() && IsDigit(page->after.front());
    if (!before && !after) return;
    throw CommandError("--output: " + pattern + ": the page number runs into the digits " +
                           (before ? "before" : "after") + " it in " + QuotedName(page->before + "%d" + page->after) +
                           ", so pages of two sources could get one name; put a character such as - between them",
                       kExitUsage);
}

}  // namespace

void CheckOutputs(const std::string& pattern, const SourceList& sources, bool pagePattern) {
    if (pattern == "-") {
        throw CommandError("--output: standard output takes one document; name a pattern such as %s.pdf", kExitUsage);
    }
    auto output = [&](size_t i) { return OutputFor(pattern, sources.Source(i), i, pagePattern); };
    // Names are not held (a run may have a million): first the hashes that
    // occur twice, then, for the names with those, the first clash in order.
    std::vector<uint64_t> hashes;
    hashes.reserve(sources.Count());
    for (size_t i = 0; i < sources.Count(); ++i) {
        const std::string name = output(i);
        if (pagePattern) CheckPageNumberStandsApart(pattern, name);
        hashes.push_back(std::hash<std::string>{}(name));
    }
    std::sort(hashes.begin(), hashes.end());
    std::vector<uint64_t> twice;
    for (size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i] == hashes[i - 1] && (twice.empty() || twice.back() != hashes[i])) twice.push_back(hashes[i]);
    }
    hashes = {};
    if (twice.empty()) return;
    std::unordered_map<std::string, size_t> first;
    for (size_t i = 0; i < sources.Count(); ++i) {
        std::string name = output(i);
        if (!std::binary_search(twice.begin(), twice.end(), std::hash<std::string>{}(name))) continue;
        const auto [at, added] = first.emplace(name, i);
        if (!added) {
            throw CommandError("--output: " + SourceName(sources.Source(at->second)) + " and " +
                                   SourceName(sources.Source(i)) + " would both be written to " + name +
                                   "; use %s or %n in the name",
                               kExitUsage);
        }
    }
}

}  // namespace cli
