// A printer-like document handed out piece by piece: the pieces make the
// same document a file would hold, and a writer that stops makes drawing fail.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/gdi/device_context.h"
#include "tests/pdfwriter/poppler.h"

namespace gdi {
namespace {

TEST(DocumentStream, PiecesMakeTheWholeDocument) {
    std::string bytes;
    size_t pieces = 0;
    // The writer appends each piece and counts it; returning true tells the context the write
    // succeeded.
    auto dc = DeviceContext::CreateDocumentStream(
        [&](const unsigned char* data, size_t length) {
            bytes.append(reinterpret_cast<const char*>(data), length);
            ++pieces;
            return true;
        },
        300, 300, 8.27, 11.69);
    ASSERT_TRUE(dc);
    // 8.27 inches at 300 pixels per inch is 2481 pixels.
    EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 2481);
    size_t afterFirstPage = 0;
    for (int page = 1; page <= 3; ++page) {
        dc->TextOut(300, 300, "Streamed" + std::to_string(page));
        ASSERT_TRUE(dc->EndPage());
        // The size after the first page, recorded to show that bytes went out before EndDoc.
        if (page == 1) afterFirstPage = bytes.size();
    }
    const size_t beforeEnd = bytes.size();
    ASSERT_TRUE(dc->EndDoc());
    EXPECT_GT(beforeEnd, afterFirstPage) << "pages go out as they end, not all at the end";
    EXPECT_GT(pieces, 1u);

    const auto file = testpdf::ScratchFolder("document-stream") / "streamed.pdf";
    // The collected bytes are saved as a file so the PDF tools can read them.
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(testpdf::PageCount(file), 3);
    const std::string info = testpdf::Run("pdfinfo " + testpdf::Quote(file));
    // 8.27 by 11.69 inches is 595.44 by 841.68 points.
    EXPECT_NE(info.find("595.44 x 841.68"), std::string::npos) << info;
    EXPECT_NE(testpdf::Run("pdftotext " + testpdf::Quote(file) + " -").find("Streamed2"), std::string::npos);
}

TEST(DocumentStream, AWriterThatStopsFailsTheDocument) {
    // A writer that refuses every piece.
    auto dc = DeviceContext::CreateDocumentStream([](const unsigned char*, size_t) { return false; }, 600, 600, 8.5, 11);
    ASSERT_TRUE(dc);
    dc->TextOut(100, 100, "Lost");
    // The first failing write may come at the page's end or the document's.
    const bool page = dc->EndPage();
    const bool doc = dc->EndDoc();
    // At least one of the two calls reports the failure, and EndDoc does so in every case.
    EXPECT_FALSE(page && doc);
    EXPECT_FALSE(doc);
}

TEST(DocumentStream, RefusesWhatCannotBeAPage) {
    auto ok = [](const unsigned char*, size_t) { return true; };
    // A null writer, zero pixels per inch and a zero page width each give no context.
    EXPECT_FALSE(DeviceContext::CreateDocumentStream(nullptr, 600, 600, 8.5, 11));
    EXPECT_FALSE(DeviceContext::CreateDocumentStream(ok, 0, 600, 8.5, 11));
    EXPECT_FALSE(DeviceContext::CreateDocumentStream(ok, 600, 600, 0, 11));
}

}  // namespace
}  // namespace gdi
