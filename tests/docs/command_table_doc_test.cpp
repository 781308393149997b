// The command table is the one list of command words: the report language
// guide documents each word with exactly the table's fields, and the fuzz
// dictionaries offer exactly the table's words.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "pagecontrol/render/command_table.h"
#include "tests/docs/doc_text.h"

namespace {

using tessera::render::CommandEntry;
using tessera::render::Commands;

std::set<std::string> TableWords() {
    std::set<std::string> words;
    for (const CommandEntry& command : Commands()) words.insert(std::string(command.word));
    return words;
}

// The part of the guide under "## word", up to the next heading of its level.
std::string SectionOf(const std::string& guide, const std::string& word) {
    const std::string heading = "\n## " + word + "\n";
    const size_t start = guide.find(heading);
    if (start == std::string::npos) return {};
    const size_t end = guide.find("\n## ", start + heading.size());
    return guide.substr(start + heading.size(), end == std::string::npos ? std::string::npos : end - start - heading.size());
}

TEST(CommandTableDoc, EveryWordHasItsSignatureAndNoOtherSignatureIsDocumented) {
    const std::string guide = doctext::Source("docs/commands.md");
    std::set<std::string> expected;
    for (const CommandEntry& command : Commands()) expected.insert(command.Signature());
    // A signature stands alone on its line, in backticks: `Text^TEXT^X^Y[^ALIGN]`.
    const std::set<std::string> documented =
        doctext::Matches(guide, std::regex("\n`([A-Za-z0-9]+\\^[^`\n]*)`\n"));
    EXPECT_EQ(documented, expected);
}

TEST(CommandTableDoc, EveryFieldOfEveryWordIsInItsSectionsFieldTable) {
    const std::string guide = doctext::Source("docs/commands.md");
    for (const CommandEntry& command : Commands()) {
        const std::string section = SectionOf(guide, std::string(command.word));
        ASSERT_FALSE(section.empty()) << "no \"## " << command.word << "\" section";
        std::set<size_t> rows;
        const std::regex row("\n\\| ([0-9]+(?:, [0-9]+)*) \\|");
        for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it) {
            std::istringstream numbers((*it)[1].str());
            std::string number;
            while (std::getline(numbers, number, ',')) rows.insert(std::stoul(number));
        }
        if (rows.empty()) {
            // "Fields as Rect": the section borrows another word's table, whose fields it must have.
            std::smatch borrowed;
            ASSERT_TRUE(std::regex_search(section, borrowed, std::regex("Fields as ([A-Za-z0-9]+)")))
                << command.word << " documents no fields";
            const CommandEntry* other = tessera::render::FindCommand(borrowed[1].str());
            ASSERT_NE(other, nullptr) << command.word << " borrows the fields of an unknown word";
            EXPECT_GE(other->fields.size(), command.fields.size()) << command.word;
            continue;
        }
        std::set<size_t> expected;
        for (size_t i = 1; i <= command.fields.size(); ++i) expected.insert(i);
        EXPECT_EQ(rows, expected) << command.word;
    }
}

TEST(CommandTableDoc, TheReportFuzzDictionariesOfferExactlyTheTablesWords) {
    for (const char* dictionary : {"fuzz/dict/report.dict", "fuzz/dict/check.dict"}) {
        // The words stand in their own block, after a comment naming the table.
        std::istringstream lines(doctext::Source(dictionary));
        std::set<std::string> words;
        std::string line;
        bool inBlock = false;
        while (std::getline(lines, line)) {
            if (line.starts_with('#')) {
                inBlock = line == "# Command words (pagecontrol/render/command_table.cpp)";
                continue;
            }
            if (inBlock && line.size() > 2) words.insert(line.substr(1, line.size() - 2));
        }
        EXPECT_EQ(words, TableWords()) << dictionary;
    }
}

}  // namespace
