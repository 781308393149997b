// The utility control's printer methods: the host's dialog answers
// ShowPrinter, and the 200-name table is filled from a scheduler of the
// test's own, whose queue list nothing else changes.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/scheduler.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/error_of.h"
#include "tests/support/private_cups.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace {

using automation::Variant;
using kvrutil::CKVRUtilCtrl;

// Runs five dialogs in order on one control, so each expected copy count depends on the last step
// whose answer named a queue. Step 2 cancels and keeps 3 from step 1. Step 4 names no queue, so it
// returns an empty name and keeps 1 from step 3.
TEST(ShowPrinter, KeepsTheCopiesOfTheLastConfirmedDialog) {
    struct Step {
        std::optional<printing::PrintDialogChoice> answer;  // empty: cancelled
        std::string name;
        int16_t copies;
    };
    const Step steps[] = {
        {printing::PrintDialogChoice{"Office", 3}, "Office", 3},
        {std::nullopt, "", 3},
        {printing::PrintDialogChoice{"B\xc3\xbcro 2", 1}, "B\xc3\xbcro 2", 1},
        {printing::PrintDialogChoice{"", 5}, "", 1},  // no queue named is no choice
    };
    auto util = std::make_shared<CKVRUtilCtrl>();
    // Before any dialog has been confirmed, the count read through its dispatch id is 0.
    EXPECT_EQ(util->Invoke(kvrutil::kDispGetNumberOfCopies, {}).ToInt16(), 0) << "before any dialog";
    // With no handler installed, ShowPrinter returns an empty name, as a cancelled dialog does.
    EXPECT_EQ(util->ShowPrinter(), "") << "no host dialog counts as cancelled";
    for (const Step& step : steps) {
        // The handler lasts for one pass only, so each ShowPrinter call sees just this step's
        // answer.
        printing::ScopedPrintDialogHandler dialog([&] { return step.answer; });
        // The name is checked by calling ShowPrinter by name, and the count is checked through the
        // direct getter.
        EXPECT_EQ(util->InvokeByName("ShowPrinter", {}).ToString(), step.name);
        EXPECT_EQ(util->GetNumberOfCopies(), step.copies);
    }
}

// Starts a private scheduler in a scratch folder before each test, so the queue list begins empty
// and changes only through m_cups. TearDown hands UseScheduler another value after each test.
class PrinterTable : public ::testing::Test {
protected:
    void SetUp() override {
        TESSERA_REQUIRE_CUPS(shared);
        m_cups = PrivateCups::Start(testpdf::ScratchFolder("printer-table") / "cups");
        ASSERT_NE(m_cups, nullptr) << "the private cupsd did not start";
        printing::UseScheduler(m_cups->Server());
    }
    void TearDown() override { printing::UseScheduler(""); }

    // Fills the control's table from the scheduler and returns how many names it wrote.
    static int16_t List(CKVRUtilCtrl& util) { return util.Invoke(kvrutil::kDispGetListOfPrinters, {}).ToInt16(); }
    // Reads one table slot by index through the dispatch path rather than the direct method.
    static std::string Slot(CKVRUtilCtrl& util, int16_t i) {
        Variant args[] = {Variant(i)};
        return util.Invoke(kvrutil::kDispGetPrinterNameByIndex, args).ToString();
    }

    std::unique_ptr<PrivateCups> m_cups;
};

// Five queues fill slots 0 to 4, and slot 5 is empty. After Annex and Canteen are removed, a new
// listing writes 3 names over slots 0 to 2 and leaves Depot and Exec in slots 3 and 4. A fresh
// control's slot 3 is empty, so the leftovers belong to the instance that listed earlier.
TEST_F(PrinterTable, ShorterListingLeavesEarlierNamesInLaterSlots) {
    auto util = std::make_shared<CKVRUtilCtrl>();
    EXPECT_EQ(List(*util), 0) << "no queues yet";
    EXPECT_EQ(Slot(*util, 0), "");

    const std::vector<std::string> names = {"Annex", "Basement", "Canteen", "Depot", "Exec"};
    for (const std::string& n : names) m_cups->AddQueueNamed(n);
    ASSERT_EQ(List(*util), 5);
    // The slots are expected in the order the queues were added.
    for (int16_t i = 0; i < 5; ++i) EXPECT_EQ(Slot(*util, i), names[static_cast<size_t>(i)]);
    EXPECT_EQ(Slot(*util, 5), "");

    m_cups->RemoveQueue("Annex");
    m_cups->RemoveQueue("Canteen");
    ASSERT_EQ(List(*util), 3);
    const std::vector<std::string> after = {"Basement", "Depot", "Exec", "Depot", "Exec"};
    for (int16_t i = 0; i < 5; ++i) EXPECT_EQ(Slot(*util, i), after[static_cast<size_t>(i)]) << i;

    auto fresh = std::make_shared<CKVRUtilCtrl>();
    EXPECT_EQ(List(*fresh), 3);
    EXPECT_EQ(Slot(*fresh, 3), "");
}

// The table has slots 0 through 199, so -1, 200 and the largest int16 each fail with error 9. Slot
// 199 exists but no listing filled it, so it reads empty.
TEST(PrinterTableIndex, OutsideTheTableFails) {
    auto util = std::make_shared<CKVRUtilCtrl>();
    for (int16_t index : {int16_t{-1}, int16_t{200}, int16_t{32767}}) {
        EXPECT_EQ(ErrorOf([&] { util->GetPrinterNameByIndex(index); }), 9) << index;
    }
    EXPECT_EQ(util->GetPrinterNameByIndex(199), "");
}

}  // namespace
