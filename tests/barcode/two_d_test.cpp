/*
 * Tests the 2D report line, which hands its data and geometry to a PDF417 barcode automation
 * object and has it draw. Scans of the result on all three targets must give back the code-page
 * bytes of the data, and the caption, capacity message box and drawing state are checked on the
 * screen. RecordingBarcode stands in for that object through Access::Bc, so the order and rounding
 * of the property puts and the draw call's rectangle can be compared exactly. Other tests check
 * error numbers for bad lines, the descriptions of values rejected with error 5, and that a page
 * of both symbols leaves no drawing objects or context handles behind.
 */
#include <gtest/gtest.h>

#include "components/pdf417/anx417.h"
#include "platform/codepage/ansi_code_page.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/barcode/report_targets.h"

namespace tessera {
namespace {

using automation::Variant;
using barcodetest::Region;
using barcodetest::Target;

// Report text for data: "^" and "%" written as escapes.
std::string Escaped(const std::string& data) {
    std::string out;
    for (char c : data) {
        if (c == '^') {
            // Each escape is % followed by the character's decimal code; '^' would otherwise split
            // the line into fields.
            out += "%94";
        } else if (c == '%') {
            out += "%37";
        } else {
            out += c;
        }
    }
    return out;
}

// A thousand characters of the code page, a third of them above 127.
std::string LongPayload() {
    std::string text;
    for (int i = 0; text.size() < 1500; ++i) {
        // Every third character is taken from 0xA1 to 0xFE and the rest from 0x20 to 0x7E; for
        // example, i = 0 gives 0x20 and i = 2 gives 0xA3.
        const int c = i % 3 == 2 ? 0xA1 + i % 94 : 0x20 + i % 95;
        codepage::AppendUtf8(text, static_cast<char32_t>(c));
    }
    std::string trimmed;
    size_t characters = 0;
    // All code points are below 0x800, so a lead byte below 0x80 means a one-byte character and
    // anything else means two; the loop stops at 1000 characters.
    for (size_t i = 0; i < text.size() && characters < 1000; ++characters) {
        size_t length = (static_cast<unsigned char>(text[i]) < 0x80) ? 1 : 2;
        trimmed.append(text, i, length);
        i += length;
    }
    return trimmed;
}

struct DecodeCase {
    Target target;
    std::string data;
    std::string geometry;  // fields 1 to 9
    Region region;
    int pdfDpi;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << barcodetest::NameOf(c.target) << " " << c.data.substr(0, 20) << " " << c.geometry;
}

class TwoDDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TwoDDecodes, BackToTheCodePageBytes) {
    const DecodeCase& c = GetParam();
    const auto picture = barcodetest::Draw(
        c.target, {"Font^Arial^0^9", "2D^" + c.geometry + "^Parcel^" + Escaped(c.data)}, c.region, c.pdfDpi);
    const auto read = picture.Read(ZXing::BarcodeFormat::PDF417);
    ASSERT_EQ(read.size(), 1u);
    // The reader's raw bytes are compared with the code-page encoding of the data, not with its
    // UTF-8 form.
    EXPECT_EQ(read[0].bytes, codepage::EncodeAnsi(c.data));
}

std::vector<DecodeCase> DecodeCases() {
    const Region small{0.5, 0.5, 4.5, 2.0};
    std::vector<DecodeCase> cases;
    for (Target t : {Target::Screen, Target::Printer, Target::Pdf}) {
        cases.push_back({t, "PO 4471-22 / Harlow Engineering", "1^1^3^1^0^-1^0^0^0", small, 300});
        // The data holds both escaped characters, '^' and '%', along with non-ASCII letters and
        // symbols.
        cases.push_back({t, "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 50\u20ac ^ 100%", "1^1^3.5^1.2^4^2^0^0^0", small, 300});
        cases.push_back({t, "compact 0123456789", "1^1^2.5^1^3^3^0^1^0", small, 300});
        // Field nine set to 10 asks for ten rows.
        cases.push_back({t, "ten rows", "1^1^3^1.2^3^-1^0^0^10", small, 300});
    }
    // Too fine for 96 pixels per inch: modules of about one pixel.
    const Region large{0.5, 0.5, 7.5, 4.2};
    // The long payload is drawn at 600 per inch on the printer and PDF targets only.
    cases.push_back({Target::Printer, LongPayload(), "1^1^7^3.5^12^4^0^0^0", large, 600});
    cases.push_back({Target::Pdf, LongPayload(), "1^1^7^3.5^12^4^0^0^0", large, 600});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Targets, TwoDDecodes, ::testing::ValuesIn(DecodeCases()));

TEST(TwoDCommand, PayloadHasBytesAboveOneHundredTwentySeven) {
    const std::string bytes = codepage::EncodeAnsi(LongPayload());
    EXPECT_EQ(bytes.size(), 1000u);
    // i % 3 == 2 picks 333 of the 1000 characters, all of them above 127.
    EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > 127; }),
              300);
    EXPECT_EQ(codepage::DecodeAnsi(bytes), LongPayload()) << "every character is in the code page";
}

TEST(TwoDCommand, CaptionEndsThreeHundredthsAboveTheSymbolThatFillsItsRectangle) {
    TesseraCtrl control;
    LoadLines(control, {"Font^Arial^0^10", "2D^1^2^3^1^0^-1^0^0^0^CAPTION^DATA"});
    control.DrawPage(1);
    forms::PictureBox& s = control.Screen();
    // Symbol from (96, 192) to (384, 288); caption bottom at 192 - 2.88, rounded to 189.
    const InkBox symbol = FindInk(s, 0, 190, -1, -1);
    EXPECT_EQ(symbol.left, 96);
    EXPECT_EQ(symbol.top, 192);
    // The symbol spans rows 192 to 192 + 96, exclusive, so its last row is 287.
    EXPECT_EQ(symbol.bottom, 287);
    EXPECT_GE(symbol.right, 380) << "the stop pattern's last bar ends at the right edge";
    EXPECT_LE(symbol.right, 383);
    const InkBox caption = FindInk(s, 0, 0, -1, 191);
    ASSERT_FALSE(caption.Empty());
    EXPECT_NEAR(caption.left, 97, 2) << "starts at the symbol's left edge";
    EXPECT_LT(caption.bottom, 189);
    EXPECT_GE(caption.bottom, 189 - 4);
    // After drawing, the screen context is left with left and bottom alignment and a transparent
    // background.
    EXPECT_EQ(s.DeviceContext().GetTextAlign(), gdi::kTaLeft | gdi::kTaBottom) << "left in the context";
    EXPECT_EQ(s.DeviceContext().GetBkMode(), gdi::kTransparent);

    TesseraCtrl plain;
    // With an empty caption field, nothing appears above the symbol.
    LoadLines(plain, {"2D^1^2^3^1^0^-1^0^0^0^^DATA"});
    plain.DrawPage(1);
    EXPECT_TRUE(FindInk(plain.Screen(), 0, 0, -1, 191).Empty()) << "no caption, no text";
}

TEST(TwoDCommand, CapacityBoxOnlyForFieldSevenEqualToOne) {
    struct Case {
        const char* field7;
        bool printing;
        int boxes;
    };
    // Five columns, ten rows, level 2: 50 - 8 - 2 = 40 codewords hold 48 bytes.
    for (Case c : {Case{"1", false, 1}, Case{"1", true, 1}, Case{"0.6", false, 1}, Case{"0", false, 0},
                   Case{"2", false, 0}}) {
        std::vector<std::pair<std::string, std::string>> boxes;
        // The handler collects each message box's text and title instead of showing it, and is in
        // force only for this scope.
        forms::ScopedMessageBoxHandler handler(
            [&](const std::string& text, const std::string& title) { boxes.push_back({text, title}); });
        TesseraCtrl control;
        if (c.printing) {
            Access::PrinterDC(control) =
                gdi::DeviceContext::CreateDocument(barcodetest::ScratchFile("p.pdf"), 600, 600, 8.5, 11);
            Access::IsPrinting(control) = 1;
            Access::XResolution(control) = 600;
            Access::YResolution(control) = 600;
        }
        LoadLines(control, {std::string("2D^1^1^3^1^5^2^") + c.field7 + "^0^10^^SHIP"});
        control.DrawPage(1);
        ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes) << c.field7;
        if (c.boxes == 1) {
            EXPECT_EQ(boxes[0].first, "Capacity = 48");
            EXPECT_TRUE(boxes[0].second.empty() || boxes[0].second == "Corvane Online") << boxes[0].second;
        }
    }
}

// A barcode control that records what the handler puts and calls.
class RecordingBarcode : public automation::Dispatch {
public:
    automation::DispId GetIdOfName(std::string_view) const override { return 0; }
    Variant Invoke(automation::DispId id, automation::Arguments args) override {
        calls.push_back({id, std::vector<Variant>(args.begin(), args.end())});
        // Every call returns 0 whatever was asked, so the handler goes on as if each put
        // succeeded.
        return Variant(static_cast<int32_t>(0));
    }
    std::vector<RecordingWriter::Call> calls;
};

TEST(TwoDCommand, PutsInTheirOrderWithHalvesRoundedToEven) {
    TesseraCtrl control;
    auto fake = std::make_shared<RecordingBarcode>();
    Access::Bc(control) = fake;
    // The halves round to even: columns 2.5 gives 2, level 3.5 gives 4, truncated 0.5 gives 0 and
    // rows 4.5 gives 4; %37 in the data becomes '%'.
    LoadLines(control, {"2D^1^1.5^2^1^2.5^3.5^0^0.5^4.5^Cap^50%37 off"});
    control.DrawPage(1);
    using V = std::vector<Variant>;
    auto i16 = [](int v) { return Variant(static_cast<int16_t>(v)); };
    ASSERT_EQ(fake->calls.size(), 6u);
    const std::vector<std::pair<automation::DispId, V>> expected = {
        {anx417::Anx417::kTruncated, V{i16(0)}},  {anx417::Anx417::kColumns, V{i16(2)}},
        {anx417::Anx417::kErrorLevel, V{i16(4)}}, {anx417::Anx417::kData, V{Variant("50% off")}},
        {anx417::Anx417::kRows, V{i16(4)}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fake->calls[i].id, expected[i].first) << i;
        EXPECT_EQ(fake->calls[i].args, expected[i].second) << i;
    }
    EXPECT_EQ(fake->calls[5].id, anx417::Anx417::kDraw);
    const V& draw = fake->calls[5].args;
    ASSERT_EQ(draw.size(), 5u);
    // The first draw argument is a handle that must resolve to the screen's device context.
    EXPECT_EQ(gdi::DeviceContextFromHandle(static_cast<uint32_t>(draw[0].ToInt32())), &control.Screen().DeviceContext());
    // The rectangle is left 1 * 96 = 96, top 1.5 * 96 = 144, right 96 + 2 * 96 = 288 and bottom
    // 144 + 1 * 96 = 240.
    EXPECT_EQ((V{draw[1], draw[2], draw[3], draw[4]}),
              (V{Variant(int32_t{96}), Variant(int32_t{144}), Variant(int32_t{288}), Variant(int32_t{240})}));
}

TEST(TwoDCommand, BadLinesAndRejectedValuesEndThePage) {
    struct Case {
        const char* line;
        int error;
        size_t calls;  // reaching the control
    };
    // The cases are one field short, non-numeric columns, rows of 40000 (beyond the 16-bit values
    // the puts carry), non-numeric y, and 1e9 inches in x. The five calls in the last case show
    // all puts come before the draw coordinates fail, while the other cases fail before any put.
    for (Case c : {Case{"2D^1^1^2^1^0^-1^0^0^0^cap", 9, 0}, Case{"2D^1^1^2^1^x^-1^0^0^0^cap^d", 13, 0},
                   Case{"2D^1^1^2^1^0^-1^0^0^40000^cap^d", 6, 0}, Case{"2D^1^y^2^1^0^-1^0^0^0^cap^d", 13, 0},
                   Case{"2D^1e9^1^2^1^0^-1^0^0^0^cap^d", 6, 5}}) {
        TesseraCtrl control;
        auto fake = std::make_shared<RecordingBarcode>();
        Access::Bc(control) = fake;
        LoadLines(control, {c.line});
        EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), c.error) << c.line;
        EXPECT_EQ(fake->calls.size(), c.calls) << c.line;
        EXPECT_TRUE(FindInk(control.Screen()).Empty()) << c.line;
    }
    struct Rejected {
        std::string line;
        const char* text;
    };
    // These lines use the real barcode object and expect error 5 with a description naming the
    // problem: too many columns, a level of 9, truncated 2, 200 bytes in one column of three rows,
    // and empty data.
    for (Rejected r : {Rejected{"2D^1^1^2^1^31^-1^0^0^0^cap^d", "columns"},
                       Rejected{"2D^1^1^2^1^0^9^0^0^0^cap^d", "Security"},
                       Rejected{"2D^1^1^2^1^0^-1^0^2^0^cap^d", "Truncated"},
                       Rejected{"2D^1^1^2^1^1^-1^0^0^3^cap^" + std::string(200, 'x'), "columns"},
                       Rejected{"2D^1^1^2^1^0^-1^0^0^0^cap^", "input"}}) {
        TesseraCtrl control;
        LoadLines(control, {r.line});
        try {
            control.DrawPage(1);
            ADD_FAILURE() << r.line;
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.Number(), 5) << r.line;
            EXPECT_NE(e.Description().find(r.text), std::string::npos) << e.Description();
        }
    }
}

TEST(TwoDCommand, WithoutTheControlA2DLineFails) {
    TesseraCtrl control;
    // A null barcode object makes a 2D line fail with error 429.
    Access::Bc(control) = nullptr;
    LoadLines(control, {"2D^1^1^2^1^0^-1^0^0^0^cap^d"});
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 429);
}

TEST(TwoDCommand, APageOfBothSymbolsLeavesNoDrawingObjectsBehind) {
    // Both counts are taken before any control exists, so the controls' destruction inside the
    // block has to bring them back.
    const size_t before = gdi::LiveObjectCount();
    const size_t handles = gdi::DeviceContextHandleCount();
    {
        const std::vector<std::string> symbols = {"BarCode^A1^1^1^x^0.7", "2D^1^3^3^1^0^-1^0^0^0^Cap^data"};
        std::vector<std::string> styled = {"Font^Arial^0^9", "Color^0^0^128"};
        styled.insert(styled.end(), symbols.begin(), symbols.end());
        // A printer keeps the last Font and Color objects until its print run
        // puts its own back, so it gets the symbols alone.
        barcodetest::Draw(Target::Screen, styled, {0, 0, 1, 1});
        barcodetest::Draw(Target::Pdf, styled, {0, 0, 1, 1});
        barcodetest::Draw(Target::Printer, symbols, {0, 0, 1, 1});
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    EXPECT_EQ(gdi::DeviceContextHandleCount(), handles) << "handles go with their contexts";
}

}  // namespace
}  // namespace tessera
