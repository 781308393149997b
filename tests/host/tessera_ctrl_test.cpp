/*
 * Drives the page control through its C++ methods and through dispatch by name and by identifier.
 * It checks page stepping, the host-fed command route, error numbers, setters, and what shutdown
 * and drawing do to drawing objects, image memory, the shared transfer form and the message queue.
 * The fixture swaps message boxes for a recorder, so each alert becomes a Box in m_boxes that
 * tests compare in order. TesseraCtrlTestAccess reads the control's members directly. ScreenHash
 * fingerprints the screen picture so pages can be told apart, and Report turns ThreePages into the
 * text that LoadReportText takes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pagecontrol/document/frm_transfer_control.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/host/tessera_ctrl_interface.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/support/error_of.h"

namespace tessera {

// Reaches the control's members the way its own code does.
class TesseraCtrlTestAccess {
public:
    // Reader and ProgressBar dereference the control's pointers, so a test uses the references
    // they return only while that control exists.
    static PageReader& Reader(TesseraCtrl& c) { return *c.m_pageReader; }
    static int16_t Debug(const TesseraCtrl& c) { return c.m_debug; }
    static const std::string& UserAgent(const TesseraCtrl& c) { return c.m_httpUserAgent; }
    static int32_t IsFission(const TesseraCtrl& c) { return c.m_isFission; }
    static forms::PictureBox& ProgressBar(TesseraCtrl& c) { return *c.progressMeter; }
};

}  // namespace tessera

namespace {

using automation::AutomationError;
using automation::Variant;
using tessera::TesseraCtrl;
using tessera::TesseraCtrlTestAccess;

struct Box {
    std::string text, title;
    // The defaulted comparison lets whole vectors of recorded boxes be compared in one
    // expectation, order included.
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& b, std::ostream* os) { *os << '[' << b.title << "] " << b.text; }

// A report of three pages, each with its own text at its own place.
std::vector<std::string> ThreePages() {
    // Font and colour carry over from page to page; pages 1 and 2 set their own.
    return {"Font^Arial^1^24", "Color^0^0^0",   "Text^Page one^1^1", "PageBreak",           "Font^Arial^0^18",
            "Color^0^0^255",   "Text^Page two^2^3", "PageBreak",      "Color^255^0^0",      "Text^Page three^3^5"};
}

// Joins the lines with CR LF between them and none at the end. For example, a and b give a, CR,
// LF, b, and an empty list gives an empty text.
std::string Report(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// A fingerprint of the screen picture, to tell pages apart.
uint64_t ScreenHash(TesseraCtrl& c) {
    forms::PictureBox& screen = c.Screen();
    // FNV-1a over every third pixel of every third row: start at the 64-bit offset basis, then for
    // each sample xor the pixel in and multiply by the prime. Sampling keeps the hash cheap, but a
    // change that falls only on skipped pixels leaves it unchanged.
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < screen.HeightPixels(); y += 3) {
        for (int x = 0; x < screen.WidthPixels(); x += 3) h = (h ^ screen.GetPixel(x, y)) * 1099511628211ull;
    }
    return h;
}

class TesseraCtrlTest : public ::testing::Test {
protected:
    // The recorder turns every message box into a Box entry instead of showing it. It is declared
    // after m_boxes, so it is destroyed first and m_boxes outlives it.
    TesseraCtrlTest()
        : m_recorder([this](const std::string& text, const std::string& title) { m_boxes.push_back({text, title}); }) {}
    // Runs whatever a test left queued while the recorder is still installed, so posted work does
    // not reach a later test.
    void TearDown() override { forms::PumpPending(); }

    std::vector<Box> m_boxes;
    forms::ScopedMessageBoxHandler m_recorder;
};

TEST_F(TesseraCtrlTest, CreatedByNameIsANewControl) {
    std::shared_ptr<automation::Dispatch> object = automation::CreateObject("Tessera.TesseraCtrl");
    ASSERT_TRUE(object);
    // The dynamic_cast shows that the dispatch object really is a TesseraCtrl, which lets the test
    // reach its members.
    auto* control = dynamic_cast<TesseraCtrl*>(object.get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(forms::ApplicationTitle(), "Corvane Online");

    EXPECT_EQ(object->InvokeByName("GetControlVersion"), Variant(int16_t{14}));
    EXPECT_EQ(object->InvokeByName("GetCompletedPrinting"), Variant(int16_t{0}));
    EXPECT_EQ(control->CurrentPage(), 0);
    EXPECT_EQ(TesseraCtrlTestAccess::UserAgent(*control), "CorvaneOnline");
    EXPECT_EQ(TesseraCtrlTestAccess::Debug(*control), 0);
    EXPECT_EQ(TesseraCtrlTestAccess::Reader(*control).mDebug(), "0");

    // No report yet: no pages either way.
    object->InvokeByName("NextPage");
    // With no report, both directions fail: NextPage and PrevPage each add one alert, in call
    // order, and the page stays 0.
    object->InvokeByName("PrevPage");
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Last page is currently displayed.", "Alert"},
                                         {"First page is currently displayed.", "Alert"}}));
    EXPECT_EQ(control->CurrentPage(), 0);

    // Every creation is a control of its own.
    std::shared_ptr<automation::Dispatch> other = automation::CreateObject("tessera.tesseractrl");
    // A second creation, by a name that differs only in letter case, must give a different object
    // rather than the first one again.
    EXPECT_NE(other.get(), object.get());
}

TEST_F(TesseraCtrlTest, ThreePageReportSteppedBothWays) {
    TesseraCtrl control;
    // The two PageBreak lines split the ten commands into three pages.
    control.LoadReportText(Report(ThreePages()));
    ASSERT_EQ(control.NumberOfPages(), 3);

    std::vector<uint64_t> shown;
    for (int i = 0; i < 3; ++i) {
        // NextPage from the starting page 0 lands on page 1, so three calls show pages 1, 2 and 3.
        control.NextPage();
        EXPECT_EQ(control.CurrentPage(), i + 1);
        shown.push_back(ScreenHash(control));
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    EXPECT_TRUE(m_boxes.empty());

    control.NextPage();  // past the end: a box, nothing drawn
    EXPECT_EQ(control.CurrentPage(), 3);
    EXPECT_EQ(ScreenHash(control), shown[2]);
    EXPECT_EQ(m_boxes, (std::vector<Box>{{"Last page is currently displayed.", "Alert"}}));

    // Going back draws the pages again from the report, and each hash must match the one taken on
    // the way forward.
    control.PrevPage();
    EXPECT_EQ(control.CurrentPage(), 2);
    EXPECT_EQ(ScreenHash(control), shown[1]);  // the same page draws the same picture
    control.PrevPage();
    EXPECT_EQ(control.CurrentPage(), 1);
    EXPECT_EQ(ScreenHash(control), shown[0]);
    control.PrevPage();
    EXPECT_EQ(control.CurrentPage(), 1);
    EXPECT_EQ(m_boxes.back(), (Box{"First page is currently displayed.", "Alert"}));
    EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(TesseraCtrlTest, HostFedRouteByDispatch) {
    TesseraCtrl control;
    const std::vector<std::string> lines = ThreePages();
    // The count is sent as a 32-bit variant here. The error table shows that a count which does
    // not fit in 16 bits is refused.
    control.InvokeByName("SetNumberOfCommands", {Variant(static_cast<int32_t>(lines.size()))});
    // Any order of positions; 1-based.
    for (size_t k = lines.size(); k >= 1; --k) {
        control.InvokeByName("AddPrintCommand", {Variant(lines[k - 1]), Variant(static_cast<int16_t>(k))});
    }
    // Adding lines alone builds no page index: NumberOfPages stays 0 until ReIndexLines, which
    // counts the pages without drawing.
    EXPECT_EQ(control.NumberOfPages(), 0);  // not indexed yet
    const uint64_t blank = ScreenHash(control);
    control.InvokeByName("ReIndexLines");
    EXPECT_EQ(control.NumberOfPages(), 3);
    EXPECT_EQ(ScreenHash(control), blank);  // nothing is redrawn

    // DrawPage accepts the page as text, and "2" converts to page 2. The screen changes while
    // CurrentPage stays 0, so the next NextPage goes to 1.
    control.InvokeByName("DrawPage", {Variant("2")});
    EXPECT_NE(ScreenHash(control), blank);
    EXPECT_EQ(control.CurrentPage(), 0);  // DrawPage leaves the current page alone
    control.NextPage();
    EXPECT_EQ(control.CurrentPage(), 1);
}

struct HostFedError {
    const char* what;
    // Each row runs its call on a fresh control. error is the automation error number the call
    // must raise.
    std::function<void(automation::Dispatch&)> call;
    int error;
};

void PrintTo(const HostFedError& c, std::ostream* os) { *os << c.what; }

class HostFedErrors : public TesseraCtrlTest, public ::testing::WithParamInterface<HostFedError> {};

TEST_P(HostFedErrors, FailTheCall) {
    TesseraCtrl control;
    // ErrorOf runs the lambda and gives back the error number it raised, which must match the row.
    EXPECT_EQ(ErrorOf([&] { GetParam().call(control); }), GetParam().error) << GetParam().what;
}

// 40000 does not fit in 16 bits and gives 6. A zero count, adding or indexing before any count is
// set, position 0, and position 3 of 2 all give 9, since positions are 1-based. A position given
// as the word two gives 13.
INSTANTIATE_TEST_SUITE_P(
    Table, HostFedErrors,
    ::testing::Values(
        HostFedError{"count above 16 bits",
                     [](automation::Dispatch& c) { c.InvokeByName("SetNumberOfCommands", {Variant(int32_t{40000})}); },
                     6},
        HostFedError{"count of zero", [](automation::Dispatch& c) { c.InvokeByName("SetNumberOfCommands", {Variant(int16_t{0})}); }, 9},
        HostFedError{"line before any load",
                     [](automation::Dispatch& c) { c.InvokeByName("AddPrintCommand", {Variant("Text^a^1^1"), Variant(int16_t{1})}); },
                     9},
        HostFedError{"position 0",
                     [](automation::Dispatch& c) {
                         c.InvokeByName("SetNumberOfCommands", {Variant(int16_t{2})});
                         c.InvokeByName("AddPrintCommand", {Variant("Text^a^1^1"), Variant(int16_t{0})});
                     },
                     9},
        HostFedError{"position past the count",
                     [](automation::Dispatch& c) {
                         c.InvokeByName("SetNumberOfCommands", {Variant(int16_t{2})});
                         c.InvokeByName("AddPrintCommand", {Variant("x"), Variant(int16_t{3})});
                     },
                     9},
        HostFedError{"position not a number",
                     [](automation::Dispatch& c) {
                         c.InvokeByName("SetNumberOfCommands", {Variant(int16_t{2})});
                         c.InvokeByName("AddPrintCommand", {Variant("x"), Variant("two")});
                     },
                     13},
        HostFedError{"index before any load", [](automation::Dispatch& c) { c.InvokeByName("ReIndexLines"); }, 9}));

TEST_F(TesseraCtrlTest, SetDebugKeepsBothSwitchesTogether) {
    TesseraCtrl control;
    tessera::PageReader& reader = TesseraCtrlTestAccess::Reader(control);
    // SetDebug stores the value in both the control and its page reader. The reader holds it as
    // decimal text, so -7 reads back as "-7".
    control.InvokeByName("SetDebug", {Variant(int16_t{2})});
    EXPECT_EQ(TesseraCtrlTestAccess::Debug(control), 2);
    EXPECT_EQ(reader.mDebug(), "2");
    control.SetDebug(1);
    EXPECT_EQ(TesseraCtrlTestAccess::Debug(control), 1);
    EXPECT_EQ(reader.mDebug(), "1");
    control.SetDebug(-7);
    EXPECT_EQ(reader.mDebug(), "-7");
    // 70000 does not fit the 16-bit debug value. The call raises 6 before storing anything, so the
    // reader still holds -7.
    EXPECT_EQ(ErrorOf([&] { control.InvokeByName("SetDebug", {Variant(int32_t{70000})}); }), 6);
    EXPECT_EQ(reader.mDebug(), "-7");  // a failed call changes nothing
}

TEST_F(TesseraCtrlTest, SettersStoreWhatTheyAreGiven) {
    TesseraCtrl control;
    // SetHttpUserAgent keeps its text as given, an empty one included, and the method name matches
    // in any letter case.
    control.InvokeByName("SetHttpUserAgent", {Variant("")});
    EXPECT_EQ(TesseraCtrlTestAccess::UserAgent(control), "");  // empty stays empty
    control.InvokeByName("sethttpuseragent", {Variant("Agent/2")});
    EXPECT_EQ(TesseraCtrlTestAccess::UserAgent(control), "Agent/2");
    // SetIsFission takes a full 32-bit value and also converts a numeric text such as "0".
    control.InvokeByName("SetIsFission", {Variant(int32_t{100000})});
    EXPECT_EQ(TesseraCtrlTestAccess::IsFission(control), 100000);
    control.InvokeByName("SetIsFission", {Variant("0")});
    EXPECT_EQ(TesseraCtrlTestAccess::IsFission(control), 0);
}

struct IdCase {
    const char* name;
    automation::DispId id;
};

// Identifiers are fixed per method: 1 and 2 for stepping, and 11 and 13 to 20 for the rest. The
// values in between are not in this table.
TEST(TesseraCtrlDispatch, IdentifiersFollowTheInterfaceOrder) {
    TesseraCtrl control;
    const IdCase table[] = {
        {"NextPage", 1},          {"PrevPage", 2},          {"GetControlVersion", 11},     {"DrawPage", 13},
        {"SetNumberOfCommands", 14}, {"AddPrintCommand", 15}, {"ReIndexLines", 16},       {"SetHttpUserAgent", 17},
        {"SetIsFission", 18},     {"SetDebug", 19},         {"GetCompletedPrinting", 20},
    };
    for (const IdCase& c : table) {
        EXPECT_EQ(control.GetIdOfName(c.name), c.id) << c.name;
        // Names match without regard to letter case.
        std::string upper = c.name;
        // The cast to unsigned char keeps std::toupper defined for characters with the high bit
        // set.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(control.GetIdOfName(upper), c.id) << upper;
    }
}

TEST(TesseraCtrlDispatch, CallsByIdentifierAndItsErrors) {
    TesseraCtrl control;
    std::vector<Variant> none;
    EXPECT_EQ(control.Invoke(tessera::kDispGetControlVersion, none), Variant(int16_t{14}));
    EXPECT_EQ(control.Invoke(tessera::kDispGetCompletedPrinting, none), Variant(int16_t{0}));
    std::vector<Variant> one{Variant(int16_t{1})};
    // A wrong argument count raises 450 either way, whether one too many for GetControlVersion or
    // one missing for DrawPage. An unknown id or name, the empty name included, raises 438. A word
    // that DrawPage cannot convert raises 13.
    EXPECT_EQ(ErrorOf([&] { control.Invoke(tessera::kDispGetControlVersion, one); }), 450);
    EXPECT_EQ(ErrorOf([&] { control.Invoke(tessera::kDispDrawPage, none); }), 450);
    EXPECT_EQ(ErrorOf([&] { control.Invoke(99, none); }), 438);
    EXPECT_EQ(ErrorOf([&] { control.GetIdOfName("GetVersion"); }), 438);
    EXPECT_EQ(ErrorOf([&] { control.GetIdOfName(""); }), 438);
    std::vector<Variant> word{Variant("one")};
    EXPECT_EQ(ErrorOf([&] { control.Invoke(tessera::kDispDrawPage, word); }), 13);
}

TEST_F(TesseraCtrlTest, ShutDownLeaksNoDrawingObject) {
    // LiveObjectCount is read before and after. Drawing three pages must raise it, and destroying
    // the control must bring it back exactly to the starting count.
    const size_t before = gdi::LiveObjectCount();
    {
        TesseraCtrl control;
        control.LoadReportText(Report(ThreePages()));
        for (int i = 0; i < 3; ++i) control.NextPage();
        EXPECT_GT(gdi::LiveObjectCount(), before);
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    // A control that never drew leaves nothing either.
    { TesseraCtrl idle; }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST_F(TesseraCtrlTest, ShutDownUnloadsTheSharedTransferFormWithItsUtilityControl) {
    // A weak_ptr takes no ownership, so its expiry proves that nothing else keeps the utility
    // control alive once the form unloads.
    std::weak_ptr<automation::Dispatch> util;
    {
        TesseraCtrl control;
        // Constructing a control loads the shared default transfer form, and destroying the only
        // control unloads it.
        util = tessera::frmTransferControl::Default()->utilControl;
        ASSERT_TRUE(tessera::frmTransferControl::IsDefaultLoaded());
    }
    EXPECT_FALSE(tessera::frmTransferControl::IsDefaultLoaded());
    EXPECT_TRUE(util.expired());
}

TEST_F(TesseraCtrlTest, CallsBackIntoTheControlWhileItDraws) {
    TesseraCtrl control;
    control.LoadReportText(Report(ThreePages()));
    control.NextPage();  // page 1
    const uint64_t pageOne = ScreenHash(control);

    // A host handler that runs while page 2 is being drawn: it moves on a
    // page itself and then replaces the whole document under the drawing.
    int ran = 0;
    // The closure is posted before NextPage and runs when drawing pumps the queue. It re-enters
    // the control, stepping a page and loading a two-page document, while page 2 is still being
    // drawn.
    forms::MessageQueue::ForThisThread().Post([&] {
        ++ran;
        control.NextPage();
        control.SetNumberOfCommands(2);
        control.AddPrintCommand("Text^Other^1^1", 1);
        control.AddPrintCommand("PageBreak", 2);
        control.ReIndexLines();
    });
    control.NextPage();
    // ran being 1 shows the closure ran exactly once, inside the outer NextPage.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(control.NumberOfPages(), 2);
    // Nested NextPage moved to 3 inside the outer move to 2.
    EXPECT_EQ(control.CurrentPage(), 3);
    EXPECT_NE(ScreenHash(control), pageOne);

    // The control is still sound: the new document draws and steps.
    control.DrawPage(1);
    control.PrevPage();
    EXPECT_EQ(control.CurrentPage(), 2);
    // Nothing queued is left behind after the re-entrant drawing.
    EXPECT_EQ(forms::MessageQueue::ForThisThread().PendingCount(), 0u);
}

TEST_F(TesseraCtrlTest, PicturesTakeMemoryOnlyWhenDrawnOnAndTheProgressBarLittle) {
    // LiveImageBytes is a running total, so each figure is taken as a difference from the starting
    // value.
    const size_t before = gdi::DeviceContext::LiveImageBytes();
    TesseraCtrl control;
    EXPECT_EQ(gdi::DeviceContext::LiveImageBytes(), before) << "no picture is drawn on at start-up";
    control.LoadReportText(Report(ThreePages()));
    control.DrawPage(1);
    const size_t page = gdi::DeviceContext::LiveImageBytes() - before;
    // 816 by 1056 pixels at 4 bytes each is 3,446,784 bytes, that is 8.5 by 11 inches at 96 pixels
    // per inch.
    EXPECT_EQ(page, size_t{816} * 4 * 1056) << "only the screen, a Letter page at 96 pixels per inch";

    forms::PictureBox& bar = TesseraCtrlTestAccess::ProgressBar(control);
    // Drawing on the bar is what makes it take memory. The bar must then use less than a twentieth
    // of the page, about 172,339 bytes.
    bar.FillBox(0, 0, 10, 10, 0xff0000);
    const size_t barBytes = gdi::DeviceContext::LiveImageBytes() - before - page;
    EXPECT_GT(barBytes, 0u);
    EXPECT_LT(barBytes * 20, page) << "the bar is small";
}

TEST_F(TesseraCtrlTest, AQuitPostedDuringDrawingStaysForTheHost) {
    TesseraCtrl control;
    control.LoadReportText(Report(ThreePages()));
    forms::MessageQueue& queue = forms::MessageQueue::ForThisThread();
    // The quit is posted before drawing starts. NextPage pumps messages while it draws but leaves
    // the quit queued, and TakeQuit then hands back its code 4.
    queue.PostQuit(4);
    control.NextPage();  // pumps many times, never takes the quit
    EXPECT_EQ(control.CurrentPage(), 1);
    EXPECT_EQ(queue.TakeQuit(), 4);
}

}  // namespace
