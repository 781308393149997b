/*
 * Tests the PDF417 barcode control as a client meets it: the fixture creates the object by its
 * ProgId and calls its properties and Draw method through Invoke, by dispatch identifier, drawing
 * into an 800x400 image context at 96 dpi. Put sends one argument, Get none, and Draw sends the
 * context's handle as a 32-bit integer followed by the rectangle. The tests cover the
 * name-to-identifier map and defaults, the range each property accepts, the code-page check on
 * data, failed draws and dead handles, the inked bounds and GDI cleanup, exact capacities, and
 * decoding of drawn symbols with a ZXing-based reader. Capacity is only known after a Draw, so
 * tests set properties, draw, then read it.
 */
#include <gtest/gtest.h>

#include "components/pdf417/anx417.h"
#include "platform/automation/create_object.h"
#include "platform/codepage/ansi_code_page.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/barcode/zxing_reader.h"
#include "tests/support/error_of.h"

namespace anx417 {
namespace {

using automation::Variant;

// The control as the page control meets it: created by name, called by identifier.
class Control : public ::testing::Test {
protected:
    // Put and Get call the same identifier through Invoke; the tests tell a property put from a
    // get only by passing one argument or none.
    void Put(automation::DispId id, Variant value) {
        std::vector<Variant> args{std::move(value)};
        m_bc->Invoke(id, args);
    }
    Variant Get(automation::DispId id) {
        std::vector<Variant> none;
        return m_bc->Invoke(id, none);
    }
    void Draw(gdi::DeviceContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        // The handle is narrowed to int32_t, so a handle with the top bit set arrives as a
        // negative number; DrawingFailures passes such values and expects error 5.
        std::vector<Variant> args{Variant(static_cast<int32_t>(gdi::HandleOfDeviceContext(dc))), Variant(left),
                                  Variant(top), Variant(right), Variant(bottom)};
        m_bc->Invoke(Anx417::kDraw, args);
    }
    // Turns a thrown AutomationError into "number description", e.g. "5 Error 461: ...", and
    // yields an empty string when the call succeeds, so empty means accepted; other exception
    // types are not caught.
    std::string Failure(auto&& call) {
        try {
            call();
        } catch (const automation::AutomationError& e) {
            return std::to_string(e.Number()) + " " + e.Description();
        }
        return "";
    }

    // Each test gets a fresh control and a fresh 800x400 image, so a property set in one test
    // never carries into another.
    std::shared_ptr<automation::Dispatch> m_bc = automation::CreateObject(kProgId);
    std::unique_ptr<gdi::DeviceContext> m_dc = gdi::DeviceContext::CreateForImage(800, 400, 96, 96);
};

TEST_F(Control, NamesAndIdentifiers) {
    const std::pair<const char*, automation::DispId> names[] = {
        {"Columns", 2}, {"ErrorLevel", 3}, {"Rows", 4}, {"Data", 7}, {"Truncated", 10}, {"Draw", 26}, {"Capacity", 29}};
    for (auto [name, id] : names) EXPECT_EQ(m_bc->GetIdOfName(name), id) << name;
    EXPECT_EQ(Get(Anx417::kColumns), Variant(int16_t{0}));
    EXPECT_EQ(Get(Anx417::kErrorLevel), Variant(int16_t{-1}));
    EXPECT_EQ(Get(Anx417::kRows), Variant(int16_t{0}));
    EXPECT_EQ(Get(Anx417::kTruncated), Variant(int16_t{0}));
    // Capacity stays 0 until a Draw has encoded something.
    EXPECT_EQ(Get(Anx417::kCapacity), Variant(int32_t{0})) << "nothing drawn yet";
}

TEST_F(Control, ParameterRanges) {
    struct Case {
        automation::DispId id;
        int16_t value;
        const char* failure;  // empty: accepted
    };
    // Zero is accepted for columns and rows although the stated ranges start at 1 and 3; it is the
    // default and the other tests draw with it. For the error level the default is -1.
    const Case cases[] = {
        {Anx417::kColumns, 0, ""},       {Anx417::kColumns, 1, ""},       {Anx417::kColumns, 30, ""},
        {Anx417::kColumns, 31, "5 Error 461: Number of columns out of range (1 to 30)"},
        {Anx417::kColumns, -1, "5 Error 461"},
        {Anx417::kErrorLevel, -1, ""},   {Anx417::kErrorLevel, 0, ""},    {Anx417::kErrorLevel, 8, ""},
        {Anx417::kErrorLevel, 9, "5 Error 460: Security value out of range"},
        {Anx417::kErrorLevel, -2, "5 Error 460"},
        {Anx417::kRows, 0, ""},          {Anx417::kRows, 3, ""},          {Anx417::kRows, 90, ""},
        {Anx417::kRows, 2, "5 Error 466: Number of rows out of range (3 to 90)"},
        {Anx417::kRows, 91, "5 Error 466"}, {Anx417::kRows, -1, "5 Error 466"},
        {Anx417::kTruncated, 0, ""},     {Anx417::kTruncated, 1, ""},     {Anx417::kTruncated, 2, "5 Truncated"},
        {Anx417::kTruncated, -1, "5 Truncated"},
    };
    for (const Case& c : cases) {
        const std::string failure = Failure([&] { Put(c.id, Variant(c.value)); });
        // Only the expected prefix is compared, so "5 Error 461" matches the full message; an
        // empty expected string matches anything, which is why the next check demands that both
        // are empty or neither is.
        EXPECT_EQ(failure.substr(0, std::strlen(c.failure)), c.failure) << c.id << " = " << c.value;
        EXPECT_EQ(failure.empty(), *c.failure == '\0') << c.id << " = " << c.value << ": " << failure;
        if (failure.empty()) {
            // An accepted value must read back as the same int16 Variant.
            EXPECT_EQ(Get(c.id), Variant(c.value));
        }
    }
}

TEST_F(Control, DataIsTheCodePagesBytes) {
    // The euro sign and e-acute must round-trip as code-page bytes; the strings in the loop are
    // ones the test expects the code page to lack.
    Put(Anx417::kData, Variant("50\u20ac caf\u00e9"));
    EXPECT_EQ(Get(Anx417::kData), Variant("50\u20ac caf\u00e9"));
    for (const char* lacking : {"\u03a9mega", "\xff\xfe", "snow \u2603"}) {
        EXPECT_EQ(Failure([&] { Put(Anx417::kData, Variant(lacking)); }).substr(0, 2), "5 ") << lacking;
    }
    // A refused put keeps the previous value rather than clearing it.
    EXPECT_EQ(Get(Anx417::kData), Variant("50\u20ac caf\u00e9")) << "a refused put changes nothing";
    // Overlong data is refused when it is put, before any Draw.
    EXPECT_EQ(ErrorOf([&] { Put(Anx417::kData, Variant(std::string(2711, '7'))); }), 5) << "more than any symbol holds";
    EXPECT_EQ(ErrorOf([&] { Put(Anx417::kData, Variant(std::string(1 << 20, '7'))); }), 5);
}

TEST_F(Control, DrawingFailures) {
    // Drawing with no data fails with error 778.
    EXPECT_EQ(Failure([&] { Draw(*m_dc, 10, 10, 300, 100); }).substr(0, 16), "5 Error 778: No ") << "empty data";
    // Data that does not fit the columns and rows asked for, in the encoder's words.
    Put(Anx417::kData, Variant(std::string(300, 'x')));
    struct Fit {
        int16_t columns, rows;
        const char* words;
    };
    // 300 bytes cannot fit 2 columns by 3 rows, nor 1 column with automatic rows; the encoder's
    // message names what it would have to increase.
    for (Fit f : {Fit{2, 3, "Rows increased"}, Fit{1, 0, "Columns increased"}}) {
        Put(Anx417::kColumns, Variant(f.columns));
        Put(Anx417::kRows, Variant(f.rows));
        const std::string failure = Failure([&] { Draw(*m_dc, 10, 10, 300, 100); });
        EXPECT_EQ(failure.substr(0, 8), "5 Error ") << f.columns << " x " << f.rows;
        EXPECT_NE(failure.find(f.words), std::string::npos) << failure;
    }
    // With both back on automatic the same 300 bytes draw, showing the earlier failures came from
    // the size asked for.
    Put(Anx417::kColumns, Variant(int16_t{0}));
    Put(Anx417::kRows, Variant(int16_t{0}));
    Draw(*m_dc, 10, 10, 300, 100);

    // Handles that name no live context.
    uint32_t stale = 0;
    {
        // The context is destroyed when the block ends, so its handle no longer names a live
        // context.
        auto gone = gdi::DeviceContext::CreateForImage(10, 10, 96, 96);
        stale = gdi::HandleOfDeviceContext(*gone);
    }
    const uint32_t live = gdi::HandleOfDeviceContext(*m_dc);
    // Zero, the dead handle, the live handle's neighbour, the live handle with its top bit flipped
    // and all ones must each fail with 5 rather than draw.
    for (uint32_t handle : {0u, stale, live + 1, live ^ 0x80000000u, 0xffffffffu}) {
        std::vector<Variant> args{Variant(static_cast<int32_t>(handle)), Variant(int32_t{0}), Variant(int32_t{0}),
                                  Variant(int32_t{100}), Variant(int32_t{100})};
        EXPECT_EQ(ErrorOf([&] { m_bc->Invoke(Anx417::kDraw, args); }), 5) << handle;
    }
}

TEST_F(Control, FillsTheRectangleAndPutsThePenAndBrushBack) {
    Put(Anx417::kData, Variant("FILL"));
    const gdi::Handle pen = m_dc->GetCurrentObject(gdi::ObjectKind::Pen);
    const gdi::Handle brush = m_dc->GetCurrentObject(gdi::ObjectKind::Brush);
    // Pen, brush and live object count are recorded so the draws can be checked for leaving them
    // as found.
    const size_t live = gdi::LiveObjectCount();
    for (int16_t truncated : {0, 1}) {
        Put(Anx417::kTruncated, Variant(truncated));
        // Shrinking and regrowing gives each pass a fresh image, so the scan below sees only this
        // pass's drawing.
        m_dc->ResizeImage(1, 1);
        m_dc->ResizeImage(800, 400);
        // The rectangle is 101..611 by 52..253; expected inked bounds 101..610 and 52..252 show
        // right and bottom are exclusive, and both plain and truncated symbols fill the full
        // width.
        Draw(*m_dc, 101, 52, 611, 253);
        int left = 800, right = -1, top = 400, bottom = -1;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 800; ++x) {
                if (m_dc->GetPixel(x, y) == 0xffffff) continue;
                EXPECT_EQ(m_dc->GetPixel(x, y), 0u) << "black modules only";
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(left, 101) << "the start pattern begins at the left edge";
        EXPECT_EQ(right, 610) << "the stop pattern ends at the right edge";
        EXPECT_EQ(top, 52);
        EXPECT_EQ(bottom, 252);
    }
    EXPECT_EQ(m_dc->GetCurrentObject(gdi::ObjectKind::Pen), pen);
    EXPECT_EQ(m_dc->GetCurrentObject(gdi::ObjectKind::Brush), brush);
    // An unchanged count means every GDI object Draw created was deleted again.
    EXPECT_EQ(gdi::LiveObjectCount(), live);
    m_dc->ResizeImage(1, 1);
    m_dc->ResizeImage(800, 400);
    // The first rectangle has zero width and the second has top below bottom; the pixel between
    // them must stay white.
    Draw(*m_dc, 300, 100, 300, 200);
    Draw(*m_dc, 300, 200, 400, 100);
    EXPECT_EQ(m_dc->GetPixel(300, 150), 0xffffffu) << "an empty or inverted rectangle draws nothing";
}

struct CapacityCase {
    int16_t columns, level, rows, truncated;
    int32_t capacity;
};

class Capacity : public Control, public ::testing::WithParamInterface<CapacityCase> {};

// The capacity is exact: that many bytes fit the symbol's size and level, one more does not.
TEST_P(Capacity, ExactlyTheBytesThatFit) {
    const CapacityCase c = GetParam();
    Put(Anx417::kColumns, Variant(c.columns));
    Put(Anx417::kErrorLevel, Variant(c.level));
    Put(Anx417::kRows, Variant(c.rows));
    Put(Anx417::kTruncated, Variant(c.truncated));
    // One byte of data is enough to learn the capacity for the given size and level.
    Put(Anx417::kData, Variant("A"));
    Draw(*m_dc, 10, 10, 790, 390);
    EXPECT_EQ(Get(Anx417::kCapacity), Variant(c.capacity));
    // Bytes that only byte compaction carries.
    std::string full;
    // Code points 0xC0 through 0xFB in turn, one code-page byte each, so the data needs byte
    // compaction; exactly capacity of them must fit.
    for (int i = 0; i < c.capacity; ++i) codepage::AppendUtf8(full, static_cast<char32_t>(0xC0 + i % 60));
    Put(Anx417::kData, Variant(full));
    EXPECT_EQ(ErrorOf([&] { Draw(*m_dc, 10, 10, 790, 390); }), 0) << c.capacity << " bytes fit";
    // One e-acute more makes capacity + 1 bytes, which must fail.
    codepage::AppendUtf8(full, U'\u00e9');
    Put(Anx417::kData, Variant(full));
    EXPECT_EQ(ErrorOf([&] { Draw(*m_dc, 10, 10, 790, 390); }), 5) << "one more does not";
}

// For example 5 columns, level 2, 10 rows, not truncated holds exactly 48 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, Capacity,
                         ::testing::Values(CapacityCase{5, 2, 10, 0, 48}, CapacityCase{3, 0, 3, 0, 6},
                                           CapacityCase{4, 4, 20, 1, 55}, CapacityCase{10, 5, 30, 0, 280},
                                           CapacityCase{30, 1, 30, 0, 1072}));

TEST_F(Control, AutomaticLevelIsTheOneTheEncoderChose) {
    // Some explicit level gives the same capacity at the same size.
    std::string bytes;
    // 120 e-acute bytes with 6 columns and the automatic level.
    for (int i = 0; i < 120; ++i) codepage::AppendUtf8(bytes, U'\u00e9');
    Put(Anx417::kData, Variant(bytes));
    Put(Anx417::kColumns, Variant(int16_t{6}));
    Draw(*m_dc, 10, 10, 790, 390);
    const int32_t automatic = Get(Anx417::kCapacity).ToInt32();
    int matches = 0;
    // Each explicit level is tried at the same size; the automatic choice must give the capacity
    // of at least one of them.
    for (int16_t level = 0; level <= 8; ++level) {
        Put(Anx417::kErrorLevel, Variant(level));
        if (ErrorOf([&] { Draw(*m_dc, 10, 10, 790, 390); }) != 0) continue;
        matches += Get(Anx417::kCapacity).ToInt32() == automatic;
    }
    EXPECT_GE(matches, 1);
    // The automatic symbol holds at least the 120 bytes it was given.
    EXPECT_GE(automatic, 120) << "at least the data it holds";
}

struct SymbolCase {
    int16_t columns, level, rows, truncated;
    int width, height;  // pixels at 96 per inch
};

class Decodes : public Control, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(Decodes, AtNinetySixPixelsPerInch) {
    const SymbolCase c = GetParam();
    // The section sign and one-half must be code-page bytes; the reader returns raw bytes,
    // compared to the data's code-page encoding.
    const std::string data = "Ship to Harlow Engineering, Goods In \u00a7 9 (\u00bd pallet)";
    Put(Anx417::kTruncated, Variant(c.truncated));
    Put(Anx417::kColumns, Variant(c.columns));
    Put(Anx417::kErrorLevel, Variant(c.level));
    Put(Anx417::kData, Variant(data));
    Put(Anx417::kRows, Variant(c.rows));
    Draw(*m_dc, 40, 40, 40 + c.width, 40 + c.height);
    // The whole image is read and exactly one PDF417 symbol must be found.
    const auto read = barcodetest::Read(*m_dc, 0, 0, 800, 400, ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].bytes, codepage::EncodeAnsi(data));
}

// The cases mix automatic and fixed columns, automatic and explicit levels, fixed rows and a
// truncated symbol.
INSTANTIATE_TEST_SUITE_P(Parameters, Decodes,
                         ::testing::Values(SymbolCase{0, -1, 0, 0, 400, 150}, SymbolCase{3, 2, 0, 0, 500, 250},
                                           SymbolCase{6, 5, 0, 0, 700, 120}, SymbolCase{0, 0, 20, 0, 560, 200},
                                           SymbolCase{4, -1, 0, 1, 420, 160}, SymbolCase{3, 6, 0, 0, 300, 340}));

}  // namespace
}  // namespace anx417
