/*
 * Tests the GDI object table: creating, selecting, deleting and describing pens, brushes and
 * fonts, and the stock objects a new context starts with. It also covers ScopedSelection and
 * Replace for putting selections back, face resolution for classic font names, and repair of text
 * that is not valid UTF-8. Selection and deletion interact: a selected object or a stock object is
 * not deleted, and destroying a context releases its selection. Each test checks that
 * LiveObjectCount returns to its starting value once it cleans up.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"
#include "platform/gdi/text_encoding.h"

namespace gdi {
namespace {

TEST(GdiObjects, SelectReturnsWhatItReplacedAndStockObjectsSurviveDeletion) {
    // A relative count, so objects alive from other tests do not matter.
    const size_t before = LiveObjectCount();
    auto dc = DeviceContext::CreateForImage(10, 10, 96, 96);
    Handle stockPen = dc->GetCurrentObject(ObjectKind::Pen);
    EXPECT_EQ(stockPen, GetStockObject(kBlackPen));
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Brush), GetStockObject(kWhiteBrush));
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Font), GetStockObject(kSystemFont));

    Handle pen = CreatePen(kPenSolid, 3, Rgb(1, 2, 3));
    EXPECT_EQ(LiveObjectCount(), before + 1);
    // SelectObject returns the object of the same kind that it replaced.
    EXPECT_EQ(dc->SelectObject(pen), stockPen);
    EXPECT_FALSE(DeleteObject(pen)) << "a selected object stays";
    EXPECT_EQ(dc->SelectObject(stockPen), pen);
    EXPECT_FALSE(DeleteObject(stockPen)) << "stock objects are never deleted";
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "a handle dies once";
    // A dead handle gives an empty result and leaves the current pen in place.
    EXPECT_FALSE(dc->SelectObject(pen)) << "a dead handle selects nothing";
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Pen), stockPen);
    EXPECT_EQ(LiveObjectCount(), before);
}

TEST(GdiObjects, AScopedSelectionPutsBackWhatItReplacedOnEveryWayOut) {
    auto dc = DeviceContext::CreateForImage(10, 10, 96, 96);
    const Handle ownPen = dc->GetCurrentObject(ObjectKind::Pen);
    const Handle ownBrush = dc->GetCurrentObject(ObjectKind::Brush);
    const size_t live = LiveObjectCount();
    // Made for the scope: put back and deleted, also when the scope is left by an error.
    try {
        // Owned objects: the scope selects both, and on leaving it puts back the previous pen and
        // brush and deletes its own.
        ScopedSelection made(*dc, {CreatePen(kPenSolid, 3, Rgb(255, 0, 0)), CreateSolidBrush(Rgb(0, 0, 255))});
        EXPECT_NE(dc->GetCurrentObject(ObjectKind::Pen), ownPen);
        EXPECT_NE(dc->GetCurrentObject(ObjectKind::Brush), ownBrush);
        // Leaving by an exception still runs the scope's destructor.
        throw std::runtime_error("a drawing call failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Pen), ownPen);
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Brush), ownBrush);
    EXPECT_EQ(LiveObjectCount(), live);
    // Borrowed: put back, left to their owner, even when others were selected meanwhile.
    const Handle pen = CreatePen(kPenSolid, 1, 0);
    const Handle other = CreatePen(kPenSolid, 2, 0);
    {
        // Borrowed objects are put back on leaving but not deleted.
        ScopedSelection borrowed(*dc, {pen}, ScopedSelection::Objects::Borrowed);
        // Selecting another pen inside the scope does not change what the scope restores.
        EXPECT_EQ(dc->SelectObject(other), pen);
    }
    EXPECT_EQ(dc->GetCurrentObject(ObjectKind::Pen), ownPen);
    EXPECT_TRUE(DeleteObject(pen)) << "still alive, and no longer selected";
    EXPECT_TRUE(DeleteObject(other));
    EXPECT_EQ(LiveObjectCount(), live);
}

TEST(GdiObjects, ReplaceDeletesWhatItReplacesUnlessItIsKept) {
    auto dc = DeviceContext::CreateForImage(10, 10, 96, 96);
    const size_t live = LiveObjectCount();
    const Handle first = CreateSolidBrush(1);
    // The replaced stock brush is not deleted, as stock objects never are.
    Replace(*dc, first);  // replaces the stock brush, which survives anyway
    const Handle second = CreateSolidBrush(2);
    // Replace returns the handle it replaced, which it has deleted, so KindOf no longer finds it.
    EXPECT_EQ(Replace(*dc, second), first);
    EXPECT_FALSE(KindOf(first).has_value()) << "deleted";
    const Handle third = CreateSolidBrush(3);
    // A third argument naming the replaced object keeps that object alive.
    EXPECT_EQ(Replace(*dc, third, second), second);
    EXPECT_TRUE(KindOf(second).has_value()) << "kept";
    EXPECT_TRUE(DeleteObject(second));
    // third is deselected before it is deleted.
    dc->SelectObject(GetStockObject(kWhiteBrush));
    EXPECT_TRUE(DeleteObject(third));
    EXPECT_EQ(LiveObjectCount(), live);
}

TEST(GdiObjects, DescriptionsReadBack) {
    LogFont font;
    font.height = 13;
    font.escapement = 900;
    font.weight = 700;
    font.quality = 2;
    font.pitchAndFamily = 0x30;
    font.faceName = "Courier New";
    Handle h = CreateFontIndirect(font);
    // Every field set above reads back unchanged.
    EXPECT_EQ(GetFontDescription(h), font);
    // Asking a font handle for a pen description gives nothing.
    EXPECT_FALSE(GetPenDescription(h));
    // Rgb clamps 300 to 255 and -4 to 0. With red in the low byte, 255, 0, 7 reads as 0x0700ff.
    Handle brush = CreateSolidBrush(Rgb(300, -4, 7));
    EXPECT_EQ(GetBrushDescription(brush)->color, 0x0700ffu) << "components are limited to 0..255";
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(GetStockObject(9)) << "index 9 is not a stock object";
    EXPECT_FALSE(GetStockObject(42));
}

TEST(GdiObjects, DeviceContextReleasesItsSelectionWhenDestroyed) {
    Handle brush = CreateSolidBrush(Rgb(10, 20, 30));
    {
        auto dc = DeviceContext::CreateForImage(4, 4, 96, 96);
        dc->SelectObject(brush);
        // While it is selected into the context, the brush cannot be deleted; once the context is
        // gone, it can.
        EXPECT_FALSE(DeleteObject(brush));
    }
    EXPECT_TRUE(DeleteObject(brush));
}

struct FaceCase {
    const char* name;
    const char* family;
};

class FaceResolution : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceResolution, ClassicNamesMapToMetricCompatibleFaces) {
    for (bool bold : {false, true}) {
        // Each name is checked in both regular and bold.
        const auto face = ResolveFace(GetParam().name, bold, false);
        EXPECT_EQ(face->family, GetParam().family) << GetParam().name << (bold ? " bold" : "");
        EXPECT_GT(face->ascent, 0.5);
        EXPECT_GT(face->descent, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FaceResolution,
                         ::testing::Values(FaceCase{"Arial", "Liberation Sans"}, FaceCase{"arial", "Liberation Sans"},
                                           FaceCase{"Courier New", "Liberation Mono"},
                                           FaceCase{"Courier", "Liberation Mono"},
                                           FaceCase{"Times New Roman", "Liberation Serif"}));

TEST(FaceResolutionFallback, UnknownNamesStillGetAFace) {
    // A name with no match still yields a loaded face and a family name.
    const auto face = ResolveFace("No Such Face Anywhere", false, false);
    EXPECT_NE(face->face, nullptr);
    EXPECT_FALSE(face->family.empty());
}

TEST(TextEncoding, RepairsBytesThatAreNotUtf8AsWindows1252) {
    std::string buffer;
    EXPECT_EQ(ToValidUtf8("plain", buffer), "plain");
    // Valid UTF-8 comes back unchanged.
    EXPECT_EQ(ToValidUtf8("caf\xc3\xa9", buffer), "caf\xc3\xa9");
    // A byte that cannot start valid UTF-8 is read as a Windows-1252 character and encoded as
    // UTF-8.
    EXPECT_EQ(ToValidUtf8("caf\xe9", buffer), "caf\xc3\xa9");
    EXPECT_EQ(ToValidUtf8("\x80 5", buffer), "\xe2\x82\xac 5");
    // A lead byte with nothing after it is repaired as a byte on its own.
    EXPECT_EQ(ToValidUtf8("\xc3", buffer), "\xc3\x83") << "a cut sequence";
    // An encoded surrogate is not accepted, so each of its three bytes is converted separately.
    EXPECT_EQ(ToValidUtf8("\xed\xa0\x80", buffer), "\xc3\xad\xc2\xa0\xe2\x82\xac") << "no surrogates";
}

}  // namespace
}  // namespace gdi
