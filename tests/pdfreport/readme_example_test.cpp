// The README's first example report, as the README shows it, drawn on the
// screen, on paper and in the PDF: the amount stands on the "Total" line,
// its ink above the rule drawn under both and ending at 7.5 inches.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/pdfreport/pdf_fixture.h"
#include "tests/pdfreport/target_ink.h"

namespace tessera {
namespace {

using namespace targetink;

// The body of the first ```report block of the README.
std::string ReadmeReport() {
    const std::string readme = ReadAll(std::filesystem::path(TESSERA_SOURCE_DIR) / "README.md");
    std::smatch match;
    const std::regex block("```report\\n([^`]*)```");
    if (!std::regex_search(readme, match, block)) return {};
    return match[1];
}

class ReadmeExample : public PdfRunTest {};

TEST_F(ReadmeExample, TheAmountStandsOnTheTotalLineAboveTheRule) {
    const std::string report = ReadmeReport();
    ASSERT_NE(report.find("Text^Total^1^2\n"), std::string::npos) << report;
    ASSERT_NE(report.find("Line^1^2.1^7.5^2.1^0^0^0\n"), std::string::npos) << report;
    const std::vector<ThreeInks> pages = DrawEveryPageOnEveryTarget(report, {}, m_folder);
    ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
    ASSERT_EQ(pages.size(), 2u) << "the invoice and its terms";
    const ThreeInks& inks = pages.front();

    const struct {
        const char* target;
        const Ink& ink;
    } targets[] = {{"screen", inks.screen}, {"paper", inks.paper}, {"PDF", inks.pdf}};
    for (const auto& [target, ink] : targets) {
        SCOPED_TRACE(target);
        // The rule: lines stand 0.04 inch above their fields, at 2.06 in.
        const auto rule = ink.Within(2 * kDpi, 190, 3 * kDpi, 205);
        ASSERT_TRUE(rule.has_value());
        // The amount: right of the middle of the page, between the title and
        // well below the rule.
        const auto amount = ink.Within(5 * kDpi, static_cast<int>(1.5 * kDpi), kWidth, rule->top);
        const auto total = ink.Within(kDpi - 2, static_cast<int>(1.5 * kDpi), 2 * kDpi, rule->top);
        ASSERT_TRUE(amount.has_value()) << "the amount stands above the rule";
        ASSERT_TRUE(total.has_value());
        EXPECT_FALSE(ink.Within(5 * kDpi, rule->bottom + 1, kWidth, rule->bottom + 40).has_value())
            << "nothing of the amount hangs below the rule";
        // Ends at 7.5 inches (720 pixels), less the side bearing of its last digit.
        EXPECT_LE(amount->right, 720);
        EXPECT_GE(amount->right, 715);
        // On the Total line: digits and capitals reach the same height (the
        // comma's tail goes below the base line, so the bottoms differ).
        EXPECT_NEAR(amount->top, total->top, 1);
    }
}

}  // namespace
}  // namespace tessera
