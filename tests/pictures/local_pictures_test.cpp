// Pictures beside a local report: read from inside the report's folder on
// every target, refused anywhere outside it, and never read for a report
// that did not come from a local file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/forms/message_box.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/pictures/picture_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testpictures::Kind;

class LocalPictures : public PictureTest {
protected:
    void SetUp() override {
        m_report = m_output.Path() / "report";
        fs::create_directories(m_report / "pictures");
        std::ofstream(m_report / "pictures" / "red.png", std::ios::binary) << testpictures::RedBlue(Kind::Png);
        std::ofstream(m_output.Path() / "secret.png", std::ios::binary) << testpictures::RedBlue(Kind::Png);
        fs::create_symlink(m_output.Path() / "secret.png", m_report / "pictures" / "out.png");
    }
    // Loads one Image line as a report read from the report folder.
    void LoadLocal(const std::string& picture) {
        Control().LoadReportText("Image^" + picture + "^1^1^2^1", m_report);
    }
    fs::path m_report;
};

TEST_F(LocalPictures, APictureInsideTheFolderIsDrawnOnEveryTarget) {
    const std::string names[] = {"pictures/red.png", "./pictures/red.png",
                                 "file://" + fs::canonical(m_report).string() + "/pictures/red.png"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LoadLocal(name);
        Control().DrawPage(1);
        EXPECT_TRUE(Near(Control().Screen().GetPixel(100, 100), testpictures::kRed)) << "screen";
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(FilesInTemp(), 0u) << "read where it is, nothing copied";

    // Paper, on a printer-like context.
    LoadLocal("pictures/red.png");
    const fs::path paper = m_output.Path() / "paper.pdf";
    BeginPrinting(paper);
    Control().DrawPage(1);
    EndPrinting();
    testpdf::Raster printed = testpdf::Rasterize(paper, 72, 0, 0, 612, 792);
    ASSERT_EQ(printed.width, 612);
    EXPECT_LT(printed.At(90, 100), 200) << "the red half, grey on the raster";
    EXPECT_EQ(printed.At(40, 40), 255);

    // The PDF: the same picture, once in the file though placed twice.
    Control().SetIsFission(1);
    Control().LoadReportText("Image^pictures/red.png^1^1^2^1\r\nImage^pictures/red.png^1^3^2^1", m_report);
    std::vector<std::string> shown;
    {
        forms::ScopedMessageBoxHandler boxes([&](const std::string& text, const std::string&) { shown.push_back(text); });
        Control().MakePDF();
    }
    ASSERT_TRUE(shown.empty()) << shown.front();
    const fs::path pdf = Control().GetPDFMain();
    testpdf::Raster made = testpdf::Rasterize(pdf, 72, 0, 0, 612, 792);
    ASSERT_EQ(made.width, 612);
    EXPECT_LT(made.At(90, 100), 200);
    EXPECT_LT(made.At(90, 244), 200) << "the second copy";
    const std::string images = testpdf::Run("pdfimages -list " + testpdf::Quote(pdf) + " 2>/dev/null");
    // Two placings of one object: the object ID column (the 11th) is the same.
    std::istringstream lines(images);
    std::string line;
    std::set<std::string> objects;
    size_t placings = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 11 && fields >> field; ++i) {
        }
        objects.insert(field);
        ++placings;
    }
    EXPECT_EQ(placings, 2u) << images;
    EXPECT_EQ(objects.size(), 1u) << images;
}

TEST_F(LocalPictures, APathOutsideTheFolderIsRefusedWithItsName) {
    const std::string secret = (m_output.Path() / "secret.png").string();
    struct Case {
        std::string name;
        int number;
        const char* says;
    };
    const Case cases[] = {
        {"../secret.png", 70, "outside the report's folder"},
        {"pictures/../../secret.png", 70, "outside the report's folder"},
        {secret, 70, "outside the report's folder"},
        {"file://" + secret, 70, "outside the report's folder"},
        {"pictures/out.png", 70, "symbolic link"},
        {"pictures/none.png", 53, "no such file"},
        {"ftp://127.0.0.1/red.png", 52, "not a file path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadLocal(c.name);
        auto [number, text] = FailureOf([&] { Control().DrawPage(1); });
        EXPECT_EQ(number, c.number);
        EXPECT_NE(text.find("the picture " + c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_TRUE(FindInk(Control().Screen()).Empty());
    }
}

TEST_F(LocalPictures, AReportNotReadFromALocalFileReadsNoLocalFiles) {
    // Lines from a script (or a URL's report) name a picture beside the
    // folder the process happens to run in: refused, not read.
    LoadLines(Control(), {"Image^" + (m_report / "pictures" / "red.png").string() + "^1^1^2^1"});
    auto [number, text] = FailureOf([&] { Control().DrawPage(1); });
    EXPECT_EQ(number, 53);
    EXPECT_NE(text.find("reads no local files"), std::string::npos) << text;

    m_server.Serve("/report", "Image^pictures/red.png^1^1^2^1");
    LoadLocal("pictures/red.png");
    EXPECT_EQ(FailureOf([&] { Control().GetURLData(m_server.Url("/report")); }).first, 53)
        << "a report from a URL forgets the folder of the local report before it";
}

}  // namespace
}  // namespace tessera
