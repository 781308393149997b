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

std::string SourceStem(const std::string& source) {
    if (source == "-") return "stdin";
    std::string name = SourceTitle(source);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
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
    return name;
}

void CheckOutputs(const std::string& pattern, const SourceList& sources, bool pagePattern) {
    if (pattern == "-") {
        throw CommandError("--output: standard output takes one document; name a pattern such as %s.pdf", kExitUsage);
    }
    auto output = [&](size_t i) { return OutputFor(pattern, sources.Source(i), i, pagePattern); };
    // Names are not held (a run may have a million): first the hashes that
    // occur twice, then, for the names with those, the first clash in order.
    std::vector<uint64_t> hashes;
    hashes.reserve(sources.Count());
    for (size_t i = 0; i < sources.Count(); ++i) hashes.push_back(std::hash<std::string>{}(output(i)));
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
