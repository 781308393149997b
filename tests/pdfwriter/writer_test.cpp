/*
 * Tests the writer's automation face and the PDF files it produces. These cover the dispatch
 * table, the errors for drawing without a document or opening bad paths, creation by class name,
 * and document info in a code page. Text, figures, alignment and line widths are checked by
 * reading the finished file back with poppler's tools and qpdf. The WriterFile fixture drives a
 * writer created by CreateWriter only through dispatch identifiers, and opens a fresh out.pdf in
 * SetUp. Its tests call Close before reading the file. Inch positions are checked as points, 72
 * per inch, measured from the page's top-left corner.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>

#include "components/pdfmerge/document_info.h"
#include "components/pdfwriter/kvrpdf.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/error_of.h"

namespace kvrpdf {
namespace {

using automation::AutomationError;
using automation::Variant;

TEST(KVRPDFDispatch, EveryOperationHasItsIdentifierAndArgumentCount) {
    struct Entry {
        const char* name;
        automation::DispId id;
    };
    KVRPDF writer;
    for (Entry e : {Entry{"OpenDocument", 1}, Entry{"CloseDocument", 2}, Entry{"WriteText", 3}, Entry{"SelectFont", 4},
                    Entry{"SelectColor", 5}, Entry{"FillRectangle", 6}, Entry{"FillRoundRectangle", 7},
                    Entry{"PlaceImage", 8}, Entry{"DrawLine", 9}, Entry{"DrawRectangle", 10},
                    Entry{"DrawRoundRectangle", 11}, Entry{"NewPage", 12}, Entry{"GetTempFolder", 14},
                    Entry{"GetPageDC", 15}, Entry{"WriteAlignedText", 16}}) {
        EXPECT_EQ(writer.GetIdOfName(e.name), e.id) << e.name;
    }
    // 438 is the error for an identifier with no operation; 450 is the error for the wrong number
    // of arguments.
    EXPECT_EQ(ErrorOf([&] { writer.Invoke(13, {}); }), 438) << "13 is not used";
    EXPECT_EQ(ErrorOf([&] { writer.Invoke(KVRPDF::kWriteText, {}); }), 450);
    const std::string folder = writer.Invoke(KVRPDF::kGetTempFolder, {}).ToString();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The process's own folder, so two runs never share "KVRMain.pdf".
    const std::string own = "run-" + std::to_string(::getpid()) + "-";
    // Because the folder string ends in '/', parent_path drops only the empty last element, so
    // filename() is the folder's own name; a folder ".../run-4242-ab/" gives "run-4242-ab".
    EXPECT_EQ(std::filesystem::path(folder).parent_path().filename().string().substr(0, own.size()), own) << folder;
}

TEST(KVRPDFDispatch, DrawingWithoutADocumentAndUnwritablePathsFail) {
    KVRPDF writer;
    // Drawing or starting a page with no open document fails with error 5.
    EXPECT_EQ(ErrorOf([&] { writer.WriteText("x", 1, 1); }), 5);
    EXPECT_EQ(ErrorOf([&] { writer.NewPage(); }), 5);
    // A folder that does not exist gives error 76.
    EXPECT_EQ(ErrorOf([&] { writer.OpenDocument("/nonexistent-folder/out.pdf"); }), 76);
    // A NUL byte is refused, not cut to ".../name".
    const std::filesystem::path folder = testpdf::ScratchFolder("nul-path");
    // The explicit length 9 keeps the NUL as the fifth byte; building the string from the literal
    // alone would stop at it. The writer must refuse the path with 52 rather than create "name".
    EXPECT_EQ(ErrorOf([&] { writer.OpenDocument((folder / std::string("name\0.pdf", 9)).string()); }), 52);
    EXPECT_FALSE(std::filesystem::exists(folder / "name"));
    EXPECT_NO_THROW(writer.CloseDocument()) << "closing with nothing open is harmless";
}

TEST(KVRPDFDispatch, IsCreatedByItsClassNameThroughTheRegistry) {
    // The writer is created from its class name alone, and its names map to the same identifiers
    // as a writer built directly.
    auto writer = automation::CreateObject("KVRPDFLib.KVRPDF");
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->GetIdOfName("GetTempFolder"), 14);
}

// A title or author in bytes of the code page, not UTF-8 (a file name, a
// flag), is read as the code page, in both places a PDF's title is written:
// by the writer with the file, and by the pass that adds it to a joined one.
TEST(DocumentInfo, TextNotInUtf8IsReadAsTheCodePage) {
    const std::filesystem::path folder = testpdf::ScratchFolder("document-info");
    // Writes a one-word file carrying the given title and author; the first call, with empty info,
    // makes the plain.pdf the later pass starts from.
    auto byWriter = [](const std::filesystem::path& file, const std::string& title, const std::string& author) {
        KVRPDF writer;
        writer.SetDocumentInfo(title, author);
        writer.OpenDocument(file.string());
        writer.WriteText("x", 1, 1);
        writer.CloseDocument();
    };
    byWriter(folder / "plain.pdf", "", "");
    struct Case {
        const char* how;
        std::function<void(const std::filesystem::path&, const std::string&, const std::string&)> write;
    };
    const Case cases[] = {
        {"by the writer", byWriter},
        {"by a later pass",
         [&](const std::filesystem::path& file, const std::string& title, const std::string& author) {
             const std::string plain = (folder / "plain.pdf").string();
             // WriteWithDocumentInfo is expected to return an empty string when it copies
             // plain.pdf to file with the new info.
             EXPECT_EQ(pdfmerge::WriteWithDocumentInfo(plain, file.string(), title, author), "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Both cases write and read the same described.pdf, so each case's check sees only its own
        // output.
        const std::filesystem::path file = folder / "described.pdf";
        // These bytes are not valid UTF-8; the expected pdfinfo text shows 0xe9 as é, 0x80 as the
        // euro sign and 0xfc as ü.
        c.write(file, "Caf\xe9 \x80", "M\xfcller");
        const std::string info = testpdf::Run("pdfinfo " + testpdf::Quote(file));
        EXPECT_NE(info.find(" Caf\u00e9 \u20ac\n"), std::string::npos) << info;
        EXPECT_NE(info.find(" M\u00fcller\n"), std::string::npos) << info;
    }
}

// A writer driven by dispatch identifier, the way the page control calls it.
class WriterFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_file = m_folder / "out.pdf";
        // The open path is the only argument, passed as a Variant string.
        Call(KVRPDF::kOpenDocument, {Variant(m_file.string())});
    }
    Variant Call(automation::DispId id, std::vector<Variant> args) { return m_writer->Invoke(id, args); }
    void Close() { Call(KVRPDF::kCloseDocument, {}); }

    // The writer is created in the member initialiser, so it exists before SetUp opens the file
    // through it.
    std::shared_ptr<automation::Dispatch> m_writer = CreateWriter();
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

TEST_F(WriterFile, TextStandsOnItsPointInTheSelectedFont) {
    // SelectFont takes the face, a bold flag as int16, a size in points as int32 and an angle in
    // degrees as float.
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{1}), Variant(int32_t{10}), Variant(0.0f)});
    // A red component above 255 does not make the call fail.
    Call(KVRPDF::kSelectColor, {Variant(int16_t{300}), Variant(int16_t{0}), Variant(int16_t{0})});
    // WriteText takes inches: x 1.5 becomes 108 points and y 2 becomes 144, where the cell's
    // bottom stands.
    Call(KVRPDF::kWriteText, {Variant("Total"), Variant(1.5), Variant(2.0)});
    Call(KVRPDF::kSelectFont, {Variant("Courier"), Variant(int16_t{0}), Variant(int32_t{12}), Variant(0.0f)});
    // At y 5 inches the cell's bottom lands on 360 points.
    Call(KVRPDF::kWriteText, {Variant("Mono"), Variant(1.0), Variant(5.0)});
    Close();

    auto words = testpdf::Words(m_file);
    const testpdf::Word* total = testpdf::FindWord(words, "Total");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->xMin, 108, 0.5);
    EXPECT_NEAR(total->yMax, 144, 1.0) << "the cell's bottom on 2 inches";
    EXPECT_NEAR(total->yMax - total->yMin, 10, 1.0) << "a 10-point cell";
    const testpdf::Word* mono = testpdf::FindWord(words, "Mono");
    ASSERT_NE(mono, nullptr);
    EXPECT_NEAR(mono->yMax, 360, 1.0);

    const std::string fonts = testpdf::Fonts(m_file);
    // Bold Arial is expected to be written as LiberationSans-Bold and Courier as LiberationMono.
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
    // pdffonts prints "no" in its embedded column for a font left out of the file, so finding no "
    // no " means every font is in it.
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded:\n" << fonts;
}

TEST_F(WriterFile, AngleTurnsTheTextAndNewPageStartsAPage) {
    // At 90 degrees the word runs up the page, so its box is more than twice as tall as it is
    // wide.
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{20}), Variant(90.0f)});
    Call(KVRPDF::kWriteText, {Variant("UPWARDS"), Variant(4.0), Variant(6.0)});
    Call(KVRPDF::kNewPage, {});
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{20}), Variant(0.0f)});
    Call(KVRPDF::kWriteText, {Variant("Second"), Variant(1.0), Variant(1.0)});
    Close();
    EXPECT_EQ(testpdf::PageCount(m_file), 2);
    auto words = testpdf::Words(m_file);
    const testpdf::Word* up = testpdf::FindWord(words, "UPWARDS");
    ASSERT_NE(up, nullptr);
    EXPECT_GT(up->yMax - up->yMin, 2 * (up->xMax - up->xMin)) << "runs up the page";
    EXPECT_NEAR(up->yMax, 432, 1.5) << "starts at 6 inches and goes up";
    // At 90 degrees the cell's bottom turns to face right, so that edge sits on x = 4 inches, 288
    // points.
    EXPECT_NEAR(up->xMax, 288, 1.5) << "the cell's bottom edge on 4 inches";
}

TEST_F(WriterFile, AZeroSizeWritesNothingAndSpoilsNothing) {
    // A zero size must leave no word in the file and must not stop the next selection from
    // working.
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{0}), Variant(0.0f)});
    Call(KVRPDF::kWriteText, {Variant("Invisible"), Variant(1.0), Variant(1.0)});
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{12}), Variant(0.0f)});
    Call(KVRPDF::kWriteText, {Variant("Visible"), Variant(1.0), Variant(2.0)});
    Close();
    auto words = testpdf::Words(m_file);
    EXPECT_EQ(testpdf::FindWord(words, "Invisible"), nullptr);
    EXPECT_NE(testpdf::FindWord(words, "Visible"), nullptr);
}

TEST_F(WriterFile, SizesBeyondWhatAReportCanAskForAreRefusedAndChangeNothing) {
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{10}), Variant(0.0f)});
    struct SizeCase {
        int32_t size;
        int error;
    };
    // Each size outside the int16 range -32768 to 32767 is refused with error 5.
    for (SizeCase c : {SizeCase{32768, 5}, SizeCase{-32769, 5}, SizeCase{100000, 5}, SizeCase{INT32_MAX, 5},
                       SizeCase{INT32_MIN, 5}}) {
        EXPECT_EQ(ErrorOf([&] {
                      Call(KVRPDF::kSelectFont,
                           {Variant("Courier"), Variant(int16_t{1}), Variant(c.size), Variant(0.0f)});
                  }),
                  c.error)
            << c.size;
    }
    // The 10-point Arial chosen before is still the writer's font.
    Call(KVRPDF::kWriteText, {Variant("Kept"), Variant(1.0), Variant(2.0)});
    // The ends of the range a report can ask for still write (far off the page).
    for (int32_t size : {32767, -32768}) {
        Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(size), Variant(0.0f)});
        Call(KVRPDF::kWriteText, {Variant("Huge"), Variant(1.0), Variant(3.0)});
    }
    Close();
    auto words = testpdf::Words(m_file);
    const testpdf::Word* kept = testpdf::FindWord(words, "Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(kept->yMax - kept->yMin, 10, 1.0) << "a 10-point cell";
    // The shell's echo of $? captures qpdf's exit status; "0" means the file with the huge text is
    // still structurally sound.
    EXPECT_EQ(testpdf::Run("qpdf --check " + testpdf::Quote(m_file) + " >/dev/null 2>&1; echo $?"), "0\n");
}

TEST_F(WriterFile, AlignedTextPutsItsReferencePointWhereAPrinterDoes) {
    // "Wide" in 20-point Arial at (4, 5) inches, one alignment per page.
    struct Case {
        int16_t alignment;
        const char* horizontal;  // which of xMin, centre, xMax is on x
        const char* vertical;    // which of yMin, base line, yMax is on y
    };
    // Alignment values 2, 6, 8 and 24 move the reference point to the right, the centre, the
    // bottom and the base line. 1, 16 and 4 are expected to keep the default left and top.
    const Case cases[] = {{0, "left", "top"},       {2, "right", "top"},         {6, "centre", "top"},
                          {8, "left", "bottom"},    {10, "right", "bottom"},     {14, "centre", "bottom"},
                          {24, "left", "baseline"}, {26, "right", "baseline"},   {30, "centre", "baseline"},
                          {1, "left", "top"},       {16, "left", "top"},         {4, "left", "top"}};
    Call(KVRPDF::kSelectFont, {Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{20}), Variant(0.0f)});
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets a page of its own, so Words for that page finds exactly one "Wide".
        if (i > 0) Call(KVRPDF::kNewPage, {});
        Call(KVRPDF::kWriteAlignedText, {Variant("Wide"), Variant(4.0), Variant(5.0), Variant(cases[i].alignment)});
    }
    Close();
    ASSERT_EQ(testpdf::PageCount(m_file), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.alignment);
        const std::string page = std::to_string(i + 1);
        auto words = testpdf::Words(m_file, static_cast<int>(i + 1));
        const testpdf::Word* w = testpdf::FindWord(words, "Wide");
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->yMax - w->yMin, 20, 1.0) << "a 20-point cell";
        // The reference point (4, 5) inches is (288, 360) points.
        const double x = 288, y = 360;
        const std::string h = c.horizontal, v = c.vertical;
        if (h == "left") EXPECT_NEAR(w->xMin, x, 0.5);
        if (h == "right") EXPECT_NEAR(w->xMax, x, 0.5);
        if (h == "centre") EXPECT_NEAR((w->xMin + w->xMax) / 2, x, 0.5);
        if (v == "top") EXPECT_NEAR(w->yMin, y, 1.0);
        if (v == "bottom") EXPECT_NEAR(w->yMax, y, 1.0);
        if (v == "baseline") {
            // The base line lies a descent above the cell's bottom.
            EXPECT_GT(w->yMax, y + 2);
            // With the base line on 360 in a 20-point cell, the bottom must lie more than 2 points
            // below the base line and the top more than 12 points above it.
            EXPECT_LT(w->yMin, y - 12);
        }
    }
}

TEST_F(WriterFile, ReopeningFinishesTheFirstFile) {
    Call(KVRPDF::kWriteText, {Variant("First"), Variant(1.0), Variant(1.0)});
    auto second = m_folder / "second.pdf";
    // Opening a second file while one is open must finish the first, so both are readable and qpdf
    // passes the second.
    Call(KVRPDF::kOpenDocument, {Variant(second.string())});
    Call(KVRPDF::kWriteText, {Variant("Again"), Variant(1.0), Variant(1.0)});
    Close();
    EXPECT_NE(testpdf::FindWord(testpdf::Words(m_file), "First"), nullptr);
    EXPECT_NE(testpdf::FindWord(testpdf::Words(second), "Again"), nullptr);
    EXPECT_EQ(testpdf::Run("qpdf --check " + testpdf::Quote(second) + " >/dev/null 2>&1; echo $?"), "0\n");
}

}  // namespace
}  // namespace kvrpdf

namespace kvrpdf {
namespace {

// Each figure takes x, y, width and height in inches, then colour, and outlines a line width. The
// 72 dpi raster maps one inch to 72 pixels, so the filled rectangle covers x 72 to 216 and y 72 to
// 108.
TEST(WriterFigures, DrawsEveryFigureWhereItsInchesSay) {
    auto file = testpdf::ScratchFolder("writer-figures") / "figures.pdf";
    KVRPDF writer;
    writer.OpenDocument(file.string());
    writer.FillRectangle(1, 1, 2, 0.5f, 300, 0, 0);
    writer.FillRoundRectangle(4, 1, 2, 1, 0.25f, 0.25f, 0, 0, 0);
    writer.DrawLine(1, 3, 3, 3, 0, 0, 0, 2);
    writer.DrawRectangle(1, 4, 2, 1, 0, 0, 0, 1);
    writer.DrawRoundRectangle(4, 4, 2, 1, 0.5f, 0.25f, 0, 0, 0, 1);
    writer.DrawLine(1, 6, 3, 6, 0, 0, 0, 0);
    writer.CloseDocument();

    // One pixel per point.
    testpdf::Raster r = testpdf::Rasterize(file, 72, 0, 0, 612, 792);
    ASSERT_EQ(r.width, 612);
    EXPECT_TRUE(r.Dark(144, 90)) << "filled rectangle";
    EXPECT_FALSE(r.Dark(144, 112)) << "below its half inch";
    EXPECT_TRUE(r.Dark(360, 108)) << "filled round rectangle";
    // The round rectangle spans x 288 to 432; pixel (289, 73) lies inside its corner box but
    // outside the 0.25-inch arc.
    EXPECT_FALSE(r.Dark(289, 73)) << "its corner is round";
    EXPECT_TRUE(r.Dark(144, 216)) << "line";
    // Either of two rows is accepted because a 1-point edge on y = 288 may fall on the pixel above
    // that row.
    EXPECT_TRUE(r.Dark(144, 288) || r.Dark(144, 287)) << "rectangle outline";
    EXPECT_FALSE(r.Dark(144, 324)) << "hollow";
    EXPECT_TRUE(r.Dark(360, 288) || r.Dark(360, 287)) << "round outline";
    EXPECT_FALSE(r.Dark(289, 289)) << "with round corners";
    EXPECT_FALSE(r.Dark(360, 324));
    // The last line at y 6 inches (432 points) has width 0.
    EXPECT_TRUE(r.Dark(144, 432) || r.Dark(144, 431)) << "a zero width still draws the thinnest line";
}

// Line widths are points, for the page control and for a script calling the
// writer directly alike: width 1 is a thin line, not an inch-wide bar.
TEST_F(WriterFile, LineWidthsArePoints) {
    struct Case {
        float points;
        double pixels;  // at 288 pixels per inch, 4 a point
    };
    // At 288 dpi one point is 4 pixels: 1 point is 4 pixels, 7.2 points (a tenth of an inch) is
    // 28.8, and the quarter-point line is 1.
    const Case cases[] = {{1, 4}, {7.2f, 28.8}, {0, 1}};  // 0: the quarter-point thinnest line
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float y = 1.0f + static_cast<float>(i);
        Call(KVRPDF::kDrawLine, {Variant(1.0f), Variant(y), Variant(3.0f), Variant(y), Variant(int16_t{0}),
                                 Variant(int16_t{0}), Variant(int16_t{0}), Variant(cases[i].points)});
    }
    // 3.6 points, centred on the rectangle's edges.
    Call(KVRPDF::kDrawRectangle, {Variant(4.0f), Variant(1.0f), Variant(2.0f), Variant(2.0f), Variant(int16_t{0}),
                                  Variant(int16_t{0}), Variant(int16_t{0}), Variant(3.6f)});
    Close();
    constexpr int kDpi = 288;
    // The raster covers the whole 8.5 by 11 inch page: 2448 by 3168 pixels.
    const testpdf::Raster r = testpdf::Rasterize(m_file, kDpi, 0, 0, 17 * kDpi / 2, 11 * kDpi);
    ASSERT_EQ(r.width, 17 * kDpi / 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int middle = static_cast<int>((1 + i) * kDpi);
        int across = 0;
        // Counts dark pixels in the column at x = 2 inches across a half-inch band centred on each
        // line, which gives the line's thickness in pixels.
        for (int y = middle - kDpi / 4; y < middle + kDpi / 4; ++y) across += r.Dark(2 * kDpi, y);
        EXPECT_NEAR(across, cases[i].pixels, 1.5) << cases[i].points << " points";
    }
    int edge = 0;
    // The 3.6-point edge is 14.4 pixels thick, about 7.2 on each side of x = 4 inches, so the
    // pixels 6 to either side are both dark.
    for (int x = 4 * kDpi - 40; x < 4 * kDpi + 40; ++x) edge += r.Dark(x, 3 * kDpi / 2);
    EXPECT_NEAR(edge, 14.4, 1.5) << "the rectangle's left edge";
    EXPECT_TRUE(r.Dark(4 * kDpi - 6, 3 * kDpi / 2) && r.Dark(4 * kDpi + 6, 3 * kDpi / 2)) << "on both sides of x = 4 inches";
}

}  // namespace
}  // namespace kvrpdf
