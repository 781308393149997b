/*
 * Tests frmTransferControl and its utility control. Each form creates its own utility control by
 * class name, using the registry file named in settings; the control's methods are looked up by
 * name and called by identifier through Invoke. Default() hands out one shared form until
 * UnloadDefault drops it, and a form cannot be created without a registration: it throws
 * AutomationError 429.
 */
#include "pagecontrol/document/frm_transfer_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

namespace {

using tessera::frmTransferControl;

TEST(TransferFormTest, ItsUtilityControlIsCreatedByClassNameAndCalledByIdentifier) {
    testsupport::HttpServer server;
    server.Serve("/report", "Text^1^1^hello\r\nPageBreak\r\n");
    frmTransferControl form;
    ASSERT_NE(form.utilControl, nullptr);
    // The names resolve to the identifiers the form declares as constants.
    EXPECT_EQ(form.utilControl->GetIdOfName("DownloadURLAsString"), frmTransferControl::kDownloadURLAsString);
    EXPECT_EQ(form.utilControl->GetIdOfName("DownloadURLToFile"), frmTransferControl::kDownloadURLToFile);
    EXPECT_EQ(form.utilControl->GetIdOfName("GetNumberOfCopies"), frmTransferControl::kGetNumberOfCopies);
    std::vector<automation::Variant> args{server.Url("/report"), "CorvaneOnline"};
    // The arguments are the URL and the agent; the body comes back unchanged, CRLFs included.
    EXPECT_EQ(form.utilControl->Invoke(frmTransferControl::kDownloadURLAsString, args).ToString(),
              "Text^1^1^hello\r\nPageBreak\r\n");
    // A new form has a utility control of its own.
    frmTransferControl other;
    EXPECT_NE(other.utilControl, form.utilControl);
}

TEST(TransferFormTest, TheDefaultInstanceIsSharedUntilUnloaded) {
    // Unloading first makes the test independent of any default form that earlier tests left
    // loaded.
    frmTransferControl::UnloadDefault();
    EXPECT_FALSE(frmTransferControl::IsDefaultLoaded());
    std::shared_ptr<frmTransferControl> first = frmTransferControl::Default();
    EXPECT_TRUE(frmTransferControl::IsDefaultLoaded());
    EXPECT_EQ(frmTransferControl::Default(), first);
    // A weak_ptr shows when the utility control is freed, without keeping it alive.
    std::weak_ptr<automation::Dispatch> util = first->utilControl;
    frmTransferControl::UnloadDefault();
    EXPECT_FALSE(frmTransferControl::IsDefaultLoaded());
    // A holder keeps its form; the next use loads a new one.
    EXPECT_FALSE(util.expired());
    EXPECT_NE(frmTransferControl::Default(), first);
    first.reset();
    // Releasing the last holder frees the form's utility control.
    EXPECT_TRUE(util.expired());
    frmTransferControl::UnloadDefault();
}

TEST(TransferFormTest, AnUnregisteredUtilityControlFailsWith429) {
    std::filesystem::path saved = settings::Current().registryFile;
    // Points the registry at a file that does not exist; the saved path is put back afterwards.
    settings::Mutable().registryFile = std::filesystem::path(TESSERA_BINARY_DIR) / "no-such-registry.tsv";
    try {
        frmTransferControl form;
        ADD_FAILURE() << "created without a registration";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.Number(), 429);
    }
    settings::Mutable().registryFile = saved;
}

}  // namespace
