/*
 * Tests PageReader, which splits loaded report text into command lines and indexes where each page
 * starts, with each PageBreak line opening the next page. Lines arrive either from LoadText
 * followed by IndexPages, or from the host through SetNumberOfCommands and AddPrintCommand
 * followed by ReIndexLines. The page index changes only through those indexing calls. Use before a
 * load and most out-of-range arguments raise automation error 9, and the same members are reached
 * by late-bound Invoke through fixed dispatch ids. The pumping tests post messages that run during
 * IndexPages and change or destroy the document under it.
 */
#include "pagecontrol/document/page_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/forms/message_queue.h"
#include "tests/support/error_of.h"

using automation::AutomationError;
using automation::Variant;
using tessera::PageReader;

namespace {

// Command numbers are 0-based and run from 0 to NumberOfCommands() - 1.
std::vector<std::string> AllLines(const PageReader& reader) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < reader.NumberOfCommands(); ++i) lines.push_back(reader.GetCommand(i));
    return lines;
}

// Page numbers are 1-based; each entry is the 0-based command number where that page begins.
std::vector<int32_t> AllPageStarts(const PageReader& reader) {
    std::vector<int32_t> starts;
    for (int32_t p = 1; p <= reader.NumberOfPages(); ++p) starts.push_back(reader.GetStartingCommandNumber(p));
    return starts;
}

// Puts CR LF between lines and adds one more pair at the end only when trailingPair is set, so
// {"A","B"} gives "A\r\nB".
std::string Lines(const std::vector<std::string>& lines, bool trailingPair = false) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    if (trailingPair) text += "\r\n";
    return text;
}

struct LoadCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
    std::vector<int32_t> pageStarts;
    // These counts include the PageBreak line itself, which stays on the page it ends.
    std::vector<int32_t> commandsOnPage;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadAndIndex : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadAndIndex, SplitsAtCrLfAndFindsPageStarts) {
    const LoadCase& c = GetParam();
    PageReader reader;
    reader.LoadText(c.text);
    reader.IndexPages();
    EXPECT_EQ(AllLines(reader), c.lines);
    EXPECT_EQ(AllPageStarts(reader), c.pageStarts);
    std::vector<int32_t> onPage;
    for (int32_t p = 1; p <= reader.NumberOfPages(); ++p) onPage.push_back(reader.NumberOfCommandsOnPage(p));
    EXPECT_EQ(onPage, c.commandsOnPage);
    // Past the end: the "-1" line that ends the last page, no further page.
    EXPECT_EQ(reader.GetCommand(reader.NumberOfCommands()), "-1");
    EXPECT_EQ(reader.GetCommand(reader.NumberOfCommands() + 1000), "-1");
    EXPECT_EQ(reader.GetStartingCommandNumber(reader.NumberOfPages() + 1), -1);
    EXPECT_EQ(reader.NumberOfCommandsOnPage(reader.NumberOfPages() + 1), -1);
}

// Traced: "A\r\nPageBreak\r\nB" splits into three lines, and the break at index 1 ends page 1, so
// page 2 starts at 2 and the two pages hold 2 and 1 commands. Text with any CR LF pair splits only
// at pairs, text without one splits at LF, and a lone CR never splits. Only a line exactly equal
// to "PageBreak" counts as a break, and one leading UTF-8 byte-order mark is dropped.
INSTANTIATE_TEST_SUITE_P(
    Texts, LoadAndIndex,
    ::testing::Values(
        LoadCase{"TwoPages", "A\r\nPageBreak\r\nB", {"A", "PageBreak", "B"}, {0, 2}, {2, 1}},
        LoadCase{"TrailingPairGivesEmptyLastLine", "A\r\nB\r\n", {"A", "B", ""}, {0}, {3}},
        LoadCase{"EmptyTextHasNoLinesAndOnePage", "", {}, {0}, {0}},
        LoadCase{"OnlyAPair", "\r\n", {"", ""}, {0}, {2}},
        LoadCase{"LoneLfAndCrDoNotSplitBesideCrLf", "A\nB\rC\r\nD", {"A\nB\rC", "D"}, {0}, {2}},
        // Unix line ends: a text without a single CR LF pair is split at LF.
        LoadCase{"LfOnlyText", "Text^A^1^1\nPageBreak\nB\n", {"Text^A^1^1", "PageBreak", "B", ""}, {0, 2}, {2, 2}},
        LoadCase{"LoneCrInLfText", "A\rB\nC", {"A\rB", "C"}, {0}, {2}},
        LoadCase{"OnlyAnLf", "\n", {"", ""}, {0}, {2}},
        LoadCase{"NoLineEndAtAll", "A\rB", {"A\rB"}, {0}, {1}},
        LoadCase{"CrBeforePair", "A\r\r\nB\n\r\n", {"A\r", "B\n", ""}, {0}, {3}},
        LoadCase{"PageBreakIsExact",
                 "pagebreak\r\nPageBreak^x\r\n PageBreak\r\nPageBreak \r\nPAGEBREAK",
                 {"pagebreak", "PageBreak^x", " PageBreak", "PageBreak ", "PAGEBREAK"},
                 {0},
                 {5}},
        LoadCase{"PageBreakLastOpensEmptyPage", "A\r\nPageBreak", {"A", "PageBreak"}, {0, 2}, {2, 0}},
        LoadCase{"PageBreakFirstAndTwice", "PageBreak\r\nPageBreak\r\nX", {"PageBreak", "PageBreak", "X"},
                 {0, 1, 2}, {1, 1, 1}},
        LoadCase{"MinusOneLineDoesNotOpenAPage", "A\r\n-1\r\nB", {"A", "-1", "B"}, {0}, {3}},
        // A UTF-8 byte-order mark at the start is no part of the first line;
        // anywhere else it is text.
        LoadCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" "Font^Arial^0^12\nPageBreak\nB",
                 {"Font^Arial^0^12", "PageBreak", "B"}, {0, 2}, {2, 1}},
        LoadCase{"OnlyTheFirstMarkIsSkipped", "\xEF\xBB\xBF\xEF\xBB\xBF" "A\r\n\xEF\xBB\xBF" "B",
                 {"\xEF\xBB\xBF" "A", "\xEF\xBB\xBF" "B"}, {0}, {2}},
        LoadCase{"OnlyAMark", "\xEF\xBB\xBF", {}, {0}, {0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PageReaderTest, StartsEmpty) {
    PageReader reader;
    // Before any load, the page queries answer 0 or -1 without raising, unlike the line queries in
    // the next test.
    EXPECT_FALSE(reader.HasLines());
    EXPECT_EQ(reader.NumberOfPages(), 0);
    EXPECT_EQ(reader.url(), "");
    EXPECT_EQ(reader.Debug(), 0);
    EXPECT_EQ(reader.GetStartingCommandNumber(1), -1);
    EXPECT_EQ(reader.NumberOfCommandsOnPage(1), -1);
}

TEST(PageReaderTest, LineLookUpsFailBeforeTheFirstLoad) {
    PageReader reader;
    // ErrorOf gives the automation error number the call raised. Every line member raises 9 before
    // a load, while NumberOfPages still answers 0.
    EXPECT_EQ(ErrorOf([&] { reader.NumberOfCommands(); }), 9);
    EXPECT_EQ(ErrorOf([&] { reader.GetCommand(0); }), 9);
    EXPECT_EQ(ErrorOf([&] { reader.AddPrintCommand("Text^", 1); }), 9);
    EXPECT_EQ(ErrorOf([&] { reader.ReIndexLines(); }), 9);
    EXPECT_EQ(ErrorOf([&] { reader.HasPdfMarker(); }), 9);
    EXPECT_EQ(reader.NumberOfPages(), 0);
}

TEST(PageReaderTest, OutOfRangeArgumentsFailWithNine) {
    PageReader reader;
    reader.LoadText("A\r\nB");
    reader.IndexPages();
    // GetCommand(-1) raises even though reading past the end returns "-1". AddPrintCommand accepts
    // only 1 to NumberOfCommands, so 3 fails on two lines, and a count must be at least 1.
    const std::vector<std::function<void()>> calls = {
        [&] { reader.GetCommand(-1); },
        [&] { reader.GetStartingCommandNumber(0); },
        [&] { reader.GetStartingCommandNumber(-3); },
        [&] { reader.NumberOfCommandsOnPage(0); },
        [&] { reader.AddPrintCommand("X", 0); },
        [&] { reader.AddPrintCommand("X", 3); },
        [&] { reader.AddPrintCommand("X", -1); },
        [&] { reader.SetNumberOfCommands(0); },
        [&] { reader.SetNumberOfCommands(-5); },
    };
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(ErrorOf(calls[i]), 9) << "call " << i;
    // None of them changed the document.
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"A", "B"}));
}

TEST(PageReaderTest, HostFedRouteLeavesTheIndexUntilReIndex) {
    PageReader reader;
    reader.LoadText("A\r\nPageBreak\r\nB\r\nPageBreak\r\nC");
    reader.IndexPages();
    ASSERT_EQ(reader.NumberOfPages(), 3);

    // The five loaded lines become four empty ones, while the page index from IndexPages is left
    // as it was.
    reader.SetNumberOfCommands(4);
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(reader.NumberOfPages(), 3);  // still the old document's index
    // Page 3 of the old index began at command 4 and still does.
    EXPECT_EQ(reader.GetStartingCommandNumber(3), 4);

    // Any order; num is 1-based.
    reader.AddPrintCommand("Text^2", 4);
    reader.AddPrintCommand("Text^1", 1);
    reader.AddPrintCommand("PageBreak", 2);
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"Text^1", "PageBreak", "", "Text^2"}));
    reader.ReIndexLines();
    // The break now at index 1 ends page 1, so page 2 starts at 2.
    EXPECT_EQ(AllPageStarts(reader), (std::vector<int32_t>{0, 2}));

    // Replacing a line again, and turning the break into an ordinary line.
    reader.AddPrintCommand("Text^0", 2);
    // With its only PageBreak overwritten, re-indexing brings the document back to one page.
    reader.ReIndexLines();
    EXPECT_EQ(reader.GetCommand(1), "Text^0");
    EXPECT_EQ(reader.NumberOfPages(), 1);
}

TEST(PageReaderTest, AddPrintCommandReplacesALoadedLineUntilTheNextLoad) {
    PageReader reader;
    reader.LoadText("A\r\nB\r\nC");
    reader.AddPrintCommand("PageBreak", 2);
    reader.ReIndexLines();
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"A", "PageBreak", "C"}));
    EXPECT_EQ(AllPageStarts(reader), (std::vector<int32_t>{0, 2}));

    // A new load drops the earlier replacement; none of the host-fed lines carry over.
    reader.LoadText("X\r\nY");
    reader.ReIndexLines();
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(reader.NumberOfPages(), 1);
}

TEST(PageReaderTest, SetNumberOfCommandsWithAHugeCountCostsNothingUntilUsed) {
    PageReader reader;
    // Lines never set read as empty, and MemoryBytes stays under 1 MiB even at a count of two
    // billion.
    reader.SetNumberOfCommands(2'000'000'000);
    EXPECT_EQ(reader.NumberOfCommands(), 2'000'000'000);
    reader.AddPrintCommand("Last", 2'000'000'000);
    EXPECT_EQ(reader.GetCommand(1'999'999'999), "Last");
    EXPECT_EQ(reader.GetCommand(12345), "");
    EXPECT_LT(reader.MemoryBytes(), 1u << 20);
}

struct MarkerCase {
    const char* name;
    int index;
    std::string line;
    bool expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class PdfMarker : public ::testing::TestWithParam<MarkerCase> {};

// 200 lines of ordinary text with one line replaced, so only the line under test can match.
TEST_P(PdfMarker, OnlyAWholeLineAmongTheFirst101) {
    const MarkerCase& c = GetParam();
    std::vector<std::string> lines(200, "Text^1^1^Arial^x");
    lines[static_cast<size_t>(c.index)] = c.line;
    PageReader reader;
    reader.LoadText(Lines(lines));
    EXPECT_EQ(reader.HasPdfMarker(), c.expected);
}

// The marker is a whole line equal to "ToPDF" in any letter case, found only at indexes 0 to 100;
// index 101, and lines with fields or blanks, do not count.
INSTANTIATE_TEST_SUITE_P(Lines, PdfMarker,
                         ::testing::Values(MarkerCase{"First", 0, "ToPDF", true},
                                           MarkerCase{"LowerCaseAt100", 100, "topdf", true},
                                           MarkerCase{"MixedCase", 50, "tOpDf", true},
                                           MarkerCase{"At101", 101, "ToPDF", false},
                                           MarkerCase{"WithFields", 3, "ToPDF^1", false},
                                           MarkerCase{"LeadingBlank", 3, " ToPDF", false},
                                           MarkerCase{"TrailingBlank", 3, "ToPDF ", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PageReaderTest, PdfMarkerInAShortOrEmptyDocument) {
    PageReader reader;
    reader.LoadText("");
    EXPECT_FALSE(reader.HasPdfMarker());
    reader.LoadText("A\r\nTOPDF");
    EXPECT_TRUE(reader.HasPdfMarker());
    reader.SetNumberOfCommands(2);
    reader.AddPrintCommand("ToPdf", 2);
    EXPECT_TRUE(reader.HasPdfMarker());
}

// Gives count + 1 lines and, once indexed, count + 1 pages with the last one empty; for example,
// Breaks(2) is "Text^first", "PageBreak", "PageBreak".
std::string Breaks(int count) {
    std::string text = "Text^first";
    for (int i = 0; i < count; ++i) text += "\r\nPageBreak";
    return text;
}

TEST(PageReaderTest, TwentyThousandPagesFit) {
    PageReader reader;
    // kMaxPages - 1 breaks make exactly kMaxPages pages; the last one starts at kMaxPages, which
    // equals the line count, and holds no commands.
    reader.LoadText(Breaks(PageReader::kMaxPages - 1));
    reader.IndexPages();
    EXPECT_EQ(reader.NumberOfPages(), PageReader::kMaxPages);
    EXPECT_EQ(reader.GetStartingCommandNumber(PageReader::kMaxPages), PageReader::kMaxPages);
    EXPECT_EQ(reader.NumberOfCommandsOnPage(PageReader::kMaxPages), 0);
}

TEST(PageReaderTest, TheTwentyThousandthPageBreakFailsAndKeepsTheLines) {
    PageReader reader;
    reader.LoadText(Breaks(PageReader::kMaxPages) + "\r\nText^after");
    // The break at index kMaxPages would open page kMaxPages + 1, so IndexPages raises 9 there,
    // though all kMaxPages + 2 lines are already loaded.
    EXPECT_EQ(ErrorOf([&] { reader.IndexPages(); }), 9);
    EXPECT_EQ(reader.NumberOfCommands(), PageReader::kMaxPages + 2);
    EXPECT_EQ(reader.GetCommand(PageReader::kMaxPages + 1), "Text^after");
    // The pages found before the limit stay usable.
    EXPECT_EQ(reader.NumberOfPages(), PageReader::kMaxPages);
    EXPECT_EQ(reader.GetStartingCommandNumber(PageReader::kMaxPages), PageReader::kMaxPages);
    // The failing break and "Text^after" both fall on the last page, which gives it 2 commands.
    EXPECT_EQ(reader.NumberOfCommandsOnPage(PageReader::kMaxPages), 2);
    EXPECT_EQ(reader.GetStartingCommandNumber(PageReader::kMaxPages + 1), -1);
}

struct DebugCase {
    std::string text;
    int error;
    int16_t stored;
};

void PrintTo(const DebugCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DebugSwitch : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugSwitch, WritesDecimalTextOrFailsUnchanged) {
    PageReader reader;
    // Starting from 7 shows that every failing case leaves the stored value unchanged.
    reader.SetMDebug("7");
    const DebugCase& c = GetParam();
    EXPECT_EQ(ErrorOf([&] { reader.SetMDebug(c.text); }), c.error);
    EXPECT_EQ(reader.Debug(), c.stored);
    EXPECT_EQ(reader.mDebug(), std::to_string(c.stored));
}

// Blanks around the number are allowed and the value must fit int16: 32767 passes, while 32768 and
// -40000 raise 6. Text that is not a number, including the empty string, raises 13.
INSTANTIATE_TEST_SUITE_P(Texts, DebugSwitch,
                         ::testing::Values(DebugCase{"1", 0, 1}, DebugCase{"0", 0, 0}, DebugCase{"-2", 0, -2},
                                           DebugCase{" 1 ", 0, 1}, DebugCase{"32767", 0, 32767},
                                           DebugCase{"on", 13, 7}, DebugCase{"", 13, 7},
                                           DebugCase{"32768", 6, 7}, DebugCase{"-40000", 6, 7}));

TEST(PageReaderDispatch, IdentifiersFollowTheInterfaceOrder) {
    PageReader reader;
    // Ids 3 to 12 follow one another in the order the members are listed here, and lookup by name
    // ignores letter case.
    const std::vector<std::pair<std::string, automation::DispId>> ids = {
        {"url", 3},
        {"mDebug", 4},
        {"NumberOfCommands", 5},
        {"NumberOfPages", 6},
        {"GetStartingCommandNumber", 7},
        {"NumberOfCommandsOnPage", 8},
        {"GetCommand", 9},
        {"SetNumberOfCommands", 10},
        {"AddPrintCommand", 11},
        {"ReIndexLines", 12},
    };
    for (const auto& [name, id] : ids) EXPECT_EQ(reader.GetIdOfName(name), id) << name;
    EXPECT_EQ(reader.GetIdOfName("getcommand"), 9);
}

TEST(PageReaderDispatch, LateBoundCallsReachTheDocument) {
    PageReader reader;
    std::vector<Variant> none;
    std::vector<Variant> url = {Variant("http://127.0.0.1/r?a=1")};
    // A property call with one argument sets url; with no argument it returns url.
    reader.Invoke(PageReader::kUrl, url);
    EXPECT_EQ(reader.Invoke(PageReader::kUrl, none).ToString(), "http://127.0.0.1/r?a=1");

    std::vector<Variant> three = {Variant(int32_t{3})};
    reader.Invoke(PageReader::kSetNumberOfCommands, three);
    std::vector<Variant> add = {Variant("PageBreak"), Variant(int16_t{2})};
    reader.Invoke(PageReader::kAddPrintCommand, add);
    reader.Invoke(PageReader::kReIndexLines, none);
    EXPECT_EQ(reader.Invoke(PageReader::kNumberOfCommands, none).ToInt32(), 3);
    EXPECT_EQ(reader.Invoke(PageReader::kNumberOfPages, none).ToInt32(), 2);
    std::vector<Variant> two = {Variant("2")};
    EXPECT_EQ(reader.Invoke(PageReader::kGetStartingCommandNumber, two).ToInt32(), 2);
    EXPECT_EQ(reader.Invoke(PageReader::kNumberOfCommandsOnPage, two).ToInt32(), 1);
    std::vector<Variant> one = {Variant(int32_t{1})};
    EXPECT_EQ(reader.Invoke(PageReader::kGetCommand, one).ToString(), "PageBreak");

    std::vector<Variant> debug = {Variant("1")};
    reader.Invoke(PageReader::kMDebug, debug);
    EXPECT_EQ(reader.Invoke(PageReader::kMDebug, none).ToString(), "1");

    // A bad argument stores nothing.
    std::vector<Variant> bad = {Variant("Text^x"), Variant("two")};
    EXPECT_EQ(ErrorOf([&] { reader.Invoke(PageReader::kAddPrintCommand, bad); }), 13);
    EXPECT_EQ(reader.GetCommand(0), "");
    EXPECT_EQ(ErrorOf([&] { reader.Invoke(PageReader::kGetCommand, none); }), 450);
}

// Loading keeps the host responsive: pending messages run between lines,
// and a message may call back into the document.
class PumpingTest : public ::testing::Test {
protected:
    // Drains the queue so a posted message that never ran cannot run in a later test against a
    // reader that no longer exists.
    void TearDown() override { forms::PumpPending(); }
    static void Post(std::function<void()> message) { forms::MessageQueue::ForThisThread().Post(std::move(message)); }
};

TEST_F(PumpingTest, PendingMessagesRunBeforeTheFirstLineIsRead) {
    PageReader reader;
    reader.LoadText("A\r\nB");
    Post([&] { reader.AddPrintCommand("PageBreak", 1); });
    reader.IndexPages();
    EXPECT_EQ(AllPageStarts(reader), (std::vector<int32_t>{0, 1}));
}

TEST_F(PumpingTest, ALoadFromAMessageReplacesTheDocumentUnderTheIndexing) {
    PageReader reader;
    reader.LoadText(Breaks(50));
    Post([&] {
        reader.LoadText("X\r\nPageBreak\r\nY");
        reader.IndexPages();
    });
    // The load inside the message replaces the 51 lines partway through the index. The outer call
    // must end with the new document's index rather than a mix of the two.
    reader.IndexPages();
    EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"X", "PageBreak", "Y"}));
    EXPECT_EQ(AllPageStarts(reader), (std::vector<int32_t>{0, 2}));
}

TEST_F(PumpingTest, AReIndexFromAMessageIsNotCountedTwice) {
    PageReader reader;
    reader.LoadText(Breaks(50));
    Post([&] { reader.ReIndexLines(); });
    // A re-index run partway through must not add its pages to the outer call's count: 50 breaks
    // give 51 pages.
    reader.IndexPages();
    EXPECT_EQ(reader.NumberOfPages(), 51);
}

TEST_F(PumpingTest, ShrinkingTheDocumentFromAMessageIsSafe) {
    PageReader reader;
    reader.LoadText(Breaks(50));
    // The outer IndexPages then faces one line instead of 51; the test expects it to return
    // normally with the count still 1.
    Post([&] { reader.SetNumberOfCommands(1); });
    reader.IndexPages();
    EXPECT_EQ(reader.NumberOfCommands(), 1);
    reader.ReIndexLines();
    EXPECT_EQ(reader.NumberOfPages(), 1);
}

TEST_F(PumpingTest, ReleasingTheLastOwnerFromAMessageIsSafe) {
    auto reader = std::make_shared<PageReader>();
    reader->LoadText(Breaks(20));
    PageReader* raw = reader.get();
    // Capturing the shared_ptr by reference lets the message drop the last owner. raw keeps the
    // call going on an object destroyed during it, and the test expects IndexPages to return
    // normally.
    Post([&reader] { reader.reset(); });
    raw->IndexPages();
    EXPECT_EQ(reader, nullptr);
}

}  // namespace
