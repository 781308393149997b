/*
 * Tests the text helpers used on command lines. SplitFields cuts a line at '^' into at most
 * kMostFields fields, UnescapeText resolves %-codes in field text, and CountFields and GetField
 * work with any delimiter string. TrimAtNul and StripQuotes clean up names. Several helpers keep
 * string positions within 16 bits and raise automation error 6 past that limit, while an empty
 * delimiter for CountFields or a lone quote raises 5.
 */
#include "pagecontrol/document/text_functions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pagecontrol/render/command_table.h"
#include "platform/automation/automation_error.h"
#include "tests/support/error_of.h"

using automation::AutomationError;
using namespace tessera;

namespace {

struct SplitCase {
    std::string line;
    std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.line.substr(0, 40) << '"'; }

// "w^1^2^..." of `count` fields: the first kMostFields are kept.
SplitCase ManyFields(size_t count) {
    // Traced for count 3: the line is "w^1^2" and the fields are "w", "1", "2"; field i is kept
    // only while i is below kMostFields.
    SplitCase c{"w", {"w"}};
    for (size_t i = 1; i < count; ++i) {
        c.line += "^" + std::to_string(i);
        if (i < kMostFields) c.fields.push_back(std::to_string(i));
    }
    return c;
}

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, OneFieldMoreThanCarets) { EXPECT_EQ(SplitFields(GetParam().line), GetParam().fields); }

// The drawing loop reuses one list for every line: what a longer line left,
// or a handler moved out, must not show through.
TEST_P(SplitFieldsTest, AReusedListHoldsOnlyTheNewLine) {
    // The list holds six entries from an earlier line, one of them moved-from, before the split;
    // afterwards it must hold exactly the new fields.
    std::vector<std::string> fields = {"FillRoundRect", "a long field left from an earlier line", "", "x", "y", "z"};
    std::string moved = std::move(fields[3]);
    SplitFields(GetParam().line, fields);
    EXPECT_EQ(fields, GetParam().fields);
}

// "^" alone gives two empty fields, and a trailing caret adds one empty last field. "%37" is left
// in place for UnescapeText. The ManyFields cases at and beyond the cap check that the extra
// fields are dropped.
INSTANTIATE_TEST_SUITE_P(Lines, SplitFieldsTest,
                         ::testing::Values(SplitCase{"Text^", {"Text", ""}}, SplitCase{"Text", {"Text"}},
                                           SplitCase{"", {""}}, SplitCase{"^", {"", ""}},
                                           SplitCase{"a^^b^", {"a", "", "b", ""}},
                                           SplitCase{"Text^1.5^2^Arial^50%37 off",
                                                     {"Text", "1.5", "2", "Arial", "50%37 off"}},
                                           ManyFields(kMostFields), ManyFields(kMostFields + 1),
                                           ManyFields(kMostFields * 4)));

// No command reads near the fields a line keeps: a line of more fields
// than its word reads, even one more, is read the same however many follow.
TEST(SplitFieldsLimit, EveryCommandReadsWellWithinTheKeptFields) {
    for (const render::CommandEntry& command : render::Commands()) {
        // One field for the command word plus one spare beyond the fields the command reads must
        // still fit within kMostFields.
        EXPECT_LE(1 + command.fields.size() + 1, kMostFields) << command.word;
    }
}

// A line of millions of "^" holds no more memory than its own text.
TEST(SplitFieldsLimit, ALineOfManyCaretsCostsLessThanItsText) {
    // 4,000,000 carets follow "Text^a^"; because of the cap, only kMostFields short fields are
    // held, which is less than the text's size.
    const std::string line = "Text^a^" + std::string(4'000'000, '^') + "b";
    std::vector<std::string> fields;
    SplitFields(line, fields);
    size_t held = fields.capacity() * sizeof(std::string);
    for (const std::string& field : fields) held += field.capacity();
    EXPECT_LT(held, line.size());
    // Fields before the cap keep their text.
    EXPECT_EQ(fields[1], "a");
}

struct UnescapeCase {
    std::string text;
    std::string expected;
};

void PrintTo(const UnescapeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class UnescapeTextTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTextTest, ResolvesTheEscapes) { EXPECT_EQ(UnescapeText(GetParam().text), GetParam().expected); }

// Traced: "%37" gives "%", "%94" gives "^", "%34" gives a backslash, "%10" gives LF and "%13"
// gives CR. In the other cases shown, the '%' is dropped and what follows stays, so "%41" gives
// "41", "%3" gives "3" and "%941" gives "^1". The result is not scanned again, so "%3710" gives
// "%10".
INSTANTIATE_TEST_SUITE_P(
    Texts, UnescapeTextTest,
    ::testing::Values(UnescapeCase{"50%37 off%94now", "50% off^now"}, UnescapeCase{"a%34b", "a\\b"},
                      UnescapeCase{"x%41y", "x41y"}, UnescapeCase{"end%", "end"}, UnescapeCase{"a%%b", "ab"},
                      UnescapeCase{"%10", "\n"}, UnescapeCase{"%13%10", "\r\n"}, UnescapeCase{"%37%37", "%%"},
                      UnescapeCase{"%3", "3"}, UnescapeCase{"%1%0", "10"}, UnescapeCase{"%941", "^1"},
                      UnescapeCase{"%%%", ""}, UnescapeCase{"%", ""}, UnescapeCase{"no escapes", "no escapes"},
                      UnescapeCase{"%3710", "%10"}, UnescapeCase{"", ""}));

struct CountCase {
    std::string text;
    std::string delimiter;
    int16_t expected;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << '"' << c.text << "\" by \"" << c.delimiter << '"'; }

class CountFieldsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountFieldsTest, CountsNonOverlappingDelimiters) {
    EXPECT_EQ(CountFields(GetParam().text, GetParam().delimiter), GetParam().expected);
}

// The count is delimiters found plus one, with no overlaps: "aaaa" holds two "aa" and gives 3,
// "aaa" holds one and gives 2, and empty text gives 1.
INSTANTIATE_TEST_SUITE_P(Texts, CountFieldsTest,
                         ::testing::Values(CountCase{"", "/", 1}, CountCase{"a/b/", "/", 3}, CountCase{"abc", "/", 1},
                                           CountCase{"aaaa", "aa", 3}, CountCase{"aaa", "aa", 2},
                                           CountCase{"http://h/p/x.gif", "/", 5}));

struct FieldCase {
    std::string text;
    std::string delimiter;
    int16_t n;
    std::string expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" by \"" << c.delimiter << "\" #" << c.n;
}

class GetFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetFieldTest, TakesTheNthField) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(GetField(c.text, c.delimiter, c.n), c.expected);
}

// n counts from 1; 0, a negative n, a field past the last one and an empty delimiter all give "".
// Traced straddle: "a/" with "//" appended becomes "a///", whose first "//" starts right after
// "a".
INSTANTIATE_TEST_SUITE_P(
    Texts, GetFieldTest,
    ::testing::Values(FieldCase{"a/b/c", "/", 3, "c"}, FieldCase{"a/b/c", "/", 4, ""}, FieldCase{"a/b/c", "/", 1, "a"},
                      FieldCase{"a//c", "/", 2, ""}, FieldCase{"a.b", ".", 2, "b"}, FieldCase{"a.b", ".", 0, ""},
                      FieldCase{"a.b", ".", -1, ""}, FieldCase{"", "/", 1, ""}, FieldCase{"abc", "/", 1, "abc"},
                      FieldCase{"a::b::c", "::", 2, "b"}, FieldCase{"abc", "", 1, ""},
                      // The closing delimiter is appended before searching, so
                      // one may straddle the join.
                      FieldCase{"a/", "//", 1, "a"}, FieldCase{"photo.large.jpg", ".", 2, "large"}));

// An empty delimiter raises 5 here, while GetField just returns "".
TEST(TextFunctionsTest, CountFieldsNeedsADelimiter) { EXPECT_EQ(ErrorOf([] { CountFields("abc", ""); }), 5); }

TEST(TextFunctionsTest, SixteenBitPositionLimits) {
    // 40000 characters is past the 16-bit limit, yet calls that never record a position beyond it
    // succeed.
    const std::string longText(40000, 'x');
    // Without a delimiter to find, length does not matter.
    EXPECT_EQ(CountFields(longText, "/"), 1);
    EXPECT_EQ(UnescapeText(longText), longText);
    EXPECT_EQ(SplitFields(longText + "^" + longText).size(), 2u);

    // The last delimiter whose position and the one behind it still fit.
    EXPECT_EQ(CountFields(std::string(32765, 'x') + "/", "/"), 2);
    EXPECT_EQ(ErrorOf([] { CountFields(std::string(32766, 'x') + "/", "/"); }), 6);
    EXPECT_EQ(ErrorOf([] { CountFields(std::string(32765, 'x') + "//", "//"); }), 6);

    // GetField walks only as far as field n, closing delimiter included.
    EXPECT_EQ(GetField("a/" + longText, "/", 1), "a");
    EXPECT_EQ(ErrorOf([&] { GetField("a/" + longText, "/", 2); }), 6);
    EXPECT_EQ(ErrorOf([&] { GetField(longText, "/", 1); }), 6);

    // An escape at the start passes, while one after 40000 characters raises 6.
    EXPECT_EQ(UnescapeText("%41" + longText), "41" + longText);
    EXPECT_EQ(ErrorOf([&] { UnescapeText(longText + "%10"); }), 6);
}

TEST(TextFunctionsTest, TrimAtNul) {
    // The text is cut at the first NUL, and text without one is returned unchanged.
    EXPECT_EQ(TrimAtNul(std::string("abc\0def", 7)), "abc");
    EXPECT_EQ(TrimAtNul(std::string("\0", 1)), "");
    EXPECT_EQ(TrimAtNul("abc"), "abc");
    EXPECT_EQ(TrimAtNul(""), "");
}

struct QuoteCase {
    std::string text;
    std::string expected;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << '[' << c.text << ']'; }

class StripQuotesTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(StripQuotesTest, RemovesBlanksThenOnePairOfQuotes) {
    EXPECT_EQ(StripQuotes(GetParam().text), GetParam().expected);
}

// Tabs are not trimmed, so a tab-wrapped value keeps its quotes. Quotes are removed only when both
// ends have one, and only one pair is removed, so "\"\"a\"\"" keeps its inner pair.
INSTANTIATE_TEST_SUITE_P(Texts, StripQuotesTest,
                         ::testing::Values(QuoteCase{"  \"/tmp/a b.pdf\"  ", "/tmp/a b.pdf"}, QuoteCase{"\"\"", ""},
                                           QuoteCase{" x ", "x"}, QuoteCase{"\"a", "\"a"}, QuoteCase{"   ", ""},
                                           QuoteCase{"\"\"a\"\"", "\"a\""}, QuoteCase{"\t\"a\"\t", "\t\"a\"\t"},
                                           QuoteCase{"", ""}));

TEST(TextFunctionsTest, StripQuotesOfALoneQuoteFails) {
    // A lone quote left after trimming raises 5 instead of being returned.
    EXPECT_EQ(ErrorOf([] { StripQuotes("\""); }), 5);
    EXPECT_EQ(ErrorOf([] { StripQuotes("  \" "); }), 5);
}

}  // namespace
