// The README's settings table names every TESSERA_* variable the settings
// table of the platform reads, with a default and a range, and no other.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "tests/docs/doc_text.h"

namespace {

using doctext::Matches;

TEST(SettingsDoc, ReadmeTableHasEverySetting) {
    // The entries of the settings table: Number("TESSERA_X", ...), Text(...), ...
    const auto read = Matches(doctext::Source("platform/settings/settings.cpp"),
                              std::regex(R"(\(\s*"(TESSERA_[A-Z0-9_]+)\")"));
    ASSERT_GT(read.size(), 10u);
    // Rows of the README's table: | `TESSERA_X` | default | range | what |
    const std::string readme = doctext::Source("README.md");
    const auto rows = Matches(readme, std::regex(R"(\n\| `(TESSERA_[A-Z0-9_]+)` \| [^|\n]+ \| [^|\n]+ \| [^|\n]+ \|)"));
    for (const auto& name : read) EXPECT_TRUE(rows.contains(name)) << name << " is missing from the README's table";
    for (const auto& name : rows) EXPECT_TRUE(read.contains(name)) << name << " is in the README but no setting";
}

}  // namespace
