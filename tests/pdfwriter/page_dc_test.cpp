/*
 * Checks the writer's current page as a device context fetched through dispatch id 15. The context
 * must carry the writer's selected font and colour at 1200 pixels per inch. It must stay the same
 * context across font changes and new pages, and must not end pages or the document itself. SetUp
 * records the live GDI object count before the document opens, so closing can be checked to
 * release every object the writer put on the context. The drawing is then checked by rasterising
 * the finished PDF.
 */
#include <gtest/gtest.h>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/error_of.h"

namespace kvrpdf {
namespace {

using automation::Variant;

// The writer's current page as a device context (id 15), the way the page
// control's barcode commands use it.
class PageDC : public ::testing::Test {
protected:
    // The scratch folder is named after the running test, so each test starts from an empty folder
    // of its own.
    void SetUp() override {
        m_file = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "out.pdf";
        // The count is taken before OpenDocument, so any object the writer creates afterwards
        // counts as new and must be gone by the end.
        m_before = gdi::LiveObjectCount();
        m_writer.OpenDocument(m_file.string());
    }
    // Invokes GetPageDC with no arguments and turns the returned integer handle back into a
    // context pointer; the handle lookup gives nullptr for a handle that is no longer live.
    gdi::DeviceContext* Offer() {
        std::vector<Variant> none;
        return gdi::DeviceContextFromHandle(static_cast<uint32_t>(m_writer.Invoke(KVRPDF::kGetPageDC, none).ToInt32()));
    }
    std::filesystem::path m_file;
    size_t m_before = 0;
    KVRPDF m_writer;
};

TEST_F(PageDC, CarriesTheWritersFontAndColourAtTwelveHundredPixelsPerInch) {
    EXPECT_EQ(m_writer.GetIdOfName("GetPageDC"), KVRPDF::kGetPageDC);
    m_writer.SelectFont("Times New Roman", 1, 18, 90);
    m_writer.SelectColor(10, 20, 300);
    gdi::DeviceContext* dc = Offer();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetDeviceCaps(gdi::kLogPixelsX), 1200);
    EXPECT_EQ(dc->GetDeviceCaps(gdi::kLogPixelsY), 1200);
    const gdi::LogFont font = dc->GetCurrentFontDescription();
    EXPECT_EQ(font.faceName, "Times New Roman");
    // 18 points at 1200 pixels per inch is 18 / 72 * 1200 = 300 pixels; the 9-point Arial below
    // gives 150.
    EXPECT_EQ(font.height, 300) << "18 points of cell height";
    // A bold flag of 1 gives weight 700; the later flag of 0 gives 400.
    EXPECT_EQ(font.weight, 700);
    // The 90-degree angle arrives as 900, in tenths of a degree.
    EXPECT_EQ(font.escapement, 900);
    // The blue component of 300 is clamped to 255.
    EXPECT_EQ(dc->GetTextColor(), gdi::Rgb(10, 20, 255));

    m_writer.SelectFont("Arial", 0, 9, 0);
    EXPECT_EQ(Offer(), dc) << "the same context, with the font of the moment";
    EXPECT_EQ(dc->GetCurrentFontDescription().height, 150);
    EXPECT_EQ(dc->GetCurrentFontDescription().weight, 400);
    EXPECT_FALSE(dc->EndPage()) << "pages stay the writer's";
    EXPECT_FALSE(dc->EndDoc());
}

TEST_F(PageDC, DrawingLandsOnTheWritersPagesAndTheHandleDiesWithTheDocument) {
    gdi::DeviceContext* dc = Offer();
    ASSERT_NE(dc, nullptr);
    const uint32_t handle = gdi::HandleOfDeviceContext(*dc);
    const gdi::Handle kept = dc->SelectObject(gdi::GetStockObject(gdi::kBlackBrush));
    dc->SelectObject(gdi::GetStockObject(gdi::kNullPen));
    // With the null pen no outline widens the square. At 72 dpi it covers pixels 72 to 144 across
    // and 144 to 216 down, which the Dark checks below probe inside and just outside.
    dc->Rectangle(1200, 2400, 2400, 3600);  // one inch square at (1, 2)
    // The previous brush is put back before the page is handed back to the writer.
    dc->SelectObject(kept);
    m_writer.NewPage();
    m_writer.FillRectangle(3, 3, 1, 1, 0, 0, 0);
    EXPECT_EQ(Offer(), dc) << "the context follows the writer onto its next page";
    m_writer.CloseDocument();
    EXPECT_EQ(gdi::DeviceContextFromHandle(handle), nullptr) << "stale once the document is finished";
    // Equality with the count taken in SetUp means closing deleted every font the writer had
    // selected into the context.
    EXPECT_EQ(gdi::LiveObjectCount(), m_before) << "the writer's fonts on the context are deleted";

    EXPECT_EQ(testpdf::PageCount(m_file), 2);
    testpdf::Raster r = testpdf::Rasterize(m_file, 72, 0, 0, 612, 792);
    ASSERT_EQ(r.width, 612);
    EXPECT_TRUE(r.Dark(100, 200));
    EXPECT_TRUE(r.Dark(72, 144));
    EXPECT_FALSE(r.Dark(70, 142));
    EXPECT_FALSE(r.Dark(145, 218));
    // Once the document is closed, GetPageDC fails with error 5.
    EXPECT_EQ(ErrorOf([&] { Offer(); }), 5) << "no document, no page";
}

}  // namespace
}  // namespace kvrpdf
