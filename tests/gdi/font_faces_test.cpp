/*
 * Tests the face cache behind font names. ResolveFace maps a name and style to a shared FaceInfo,
 * and up to kRememberedFaceNames names are remembered. Every name that lands on the same font file
 * shares one face. A face is released once no remembered name and no caller holds it.
 * ForgetEarlierNames floods the cache with unknown names to evict whatever came before, which the
 * tests use both to start from a cleared cache and to check eviction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/gdi_objects.h"

namespace gdi {
namespace {

// Names no font carries: fontconfig gives each the same default face.
std::string UnknownName(const char* prefix, int i) { return std::string(prefix) + " " + std::to_string(i); }

// Pushes every earlier name out of the cache.
void ForgetEarlierNames(const char* prefix) {
    // One more than the bound, so no earlier name can stay remembered.
    for (size_t i = 0; i < kRememberedFaceNames + 1; ++i) ResolveFace(UnknownName(prefix, static_cast<int>(i)), false, false);
}

TEST(FontFaces, DistinctNamesResolvingToOneFileShareOneLiveFace) {
    ForgetEarlierNames("Warm Up");
    const size_t before = LiveFaceCount();
    std::vector<std::shared_ptr<const FaceInfo>> held;
    for (int i = 0; i < 300; ++i) held.push_back(ResolveFace(UnknownName("Report Face", i), false, false));
    for (const auto& face : held) EXPECT_EQ(face.get(), held.front().get());
    // The bound allows a single new face for all 300 names.
    EXPECT_LE(LiveFaceCount(), before + 1) << "one FreeType face for one file, however many names";

    // The classic names of one metric family land on one file as well.
    const std::vector<std::vector<const char*>> families = {
        {"Arial", "helvetica", "MS Sans Serif", "System"},
        {"Courier", "Courier New", "Terminal", "Fixedsys"},
        {"Times New Roman", "times"},
    };
    for (const auto& names : families) {
        // Each name of a family must give the same face pointer as the family's first name.
        const auto first = ResolveFace(names.front(), true, false);
        for (const char* name : names) EXPECT_EQ(ResolveFace(name, true, false).get(), first.get()) << name;
    }
}

TEST(FontFaces, ForgottenNamesReleaseTheirFacesOnlyWhenNobodyHoldsThem) {
    ForgetEarlierNames("Before");
    // A weak pointer does not count as a holder, so only the cache keeps this face alive.
    std::weak_ptr<const FaceInfo> loose = ResolveFace("Courier New", false, true);
    // Held by the test, so evicting its name must not free the face.
    std::shared_ptr<const FaceInfo> kept = ResolveFace("Times New Roman", false, true);
    ASSERT_FALSE(loose.expired());
    ForgetEarlierNames("After");
    EXPECT_LE(RememberedFaceNameCount(), kRememberedFaceNames);
    EXPECT_TRUE(loose.expired()) << "no name and no caller holds it any more";
    ASSERT_NE(kept->face, nullptr);
    EXPECT_EQ(kept->family, "Liberation Serif");
    // Asked for again, the name loads the face anew.
    EXPECT_EQ(ResolveFace("Courier New", false, true)->family, "Liberation Mono");
}

TEST(FontFaces, AFontStaysDrawableOnItsContextAfterItsNameIsForgotten) {
    auto dc = DeviceContext::CreateForImage(300, 60, 96, 96);
    LogFont lf;
    lf.height = 40;
    lf.faceName = "Courier New";
    lf.italic = 1;
    // An italic Courier New font, selected for the whole test.
    Handle font = CreateFontIndirect(lf);
    Handle old = dc->SelectObject(font);
    // Evicts the name this font was resolved under.
    ForgetEarlierNames("Pushed Out");
    // Many distinct names drawn through the same context stay within the bound.
    for (int i = 0; i < 2000; ++i) {
        LogFont other;
        other.height = 12;
        other.faceName = UnknownName("Drawn", i);
        Handle h = CreateFontIndirect(other);
        // Each name is drawn through a scratch context so that its face gets resolved, then
        // deselected and deleted.
        auto scratch = DeviceContext::CreateForImage(20, 20, 96, 96);
        Handle was = scratch->SelectObject(h);
        scratch->TextOut(0, 0, "x");
        scratch->SelectObject(was);
        DeleteObject(h);
    }
    EXPECT_LE(RememberedFaceNameCount(), kRememberedFaceNames);
    // The font selected before its name was evicted still draws ink.
    ASSERT_TRUE(dc->TextOut(10, 10, "Held"));
    bool inked = false;
    for (int y = 0; y < dc->Height() && !inked; ++y) {
        for (int x = 0; x < dc->Width() && !inked; ++x) inked = dc->GetPixel(x, y) != 0xffffff;
    }
    EXPECT_TRUE(inked);
    dc->SelectObject(old);
    DeleteObject(font);
}

}  // namespace
}  // namespace gdi
