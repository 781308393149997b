// The README's settings table names every TESSERA_* variable the settings
// table of the platform reads, with a default and a range, and no other.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

TEST(SettingsDoc, ReadmeTableHasEverySetting) {
    // The entries of the settings table: Number("TESSERA_X", ...), Text(...), ...
    const auto read = Matches(Read(TESSERA_SOURCE_DIR "/platform/settings/settings.cpp"),
                              std::regex(R"(\(\s*"(TESSERA_[A-Z0-9_]+)\")"));
    ASSERT_GT(read.size(), 10u);
    // Rows of the README's table: | `TESSERA_X` | default | range | what |
    const std::string readme = Read(TESSERA_SOURCE_DIR "/README.md");
    const auto rows = Matches(readme, std::regex(R"(\n\| `(TESSERA_[A-Z0-9_]+)` \| [^|\n]+ \| [^|\n]+ \| [^|\n]+ \|)"));
    for (const auto& name : read) EXPECT_TRUE(rows.contains(name)) << name << " is missing from the README's table";
    for (const auto& name : rows) EXPECT_TRUE(read.contains(name)) << name << " is in the README but no setting";
}

}  // namespace
