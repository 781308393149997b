// The command document's downloads: the report text for GetURLData and
// single files for the Image and PDFReport commands, both through a
// transfer form's utility control, called late bound.

#include <memory>
#include <string>
#include <vector>

#include "pagecontrol/document/frm_transfer_control.h"
#include "pagecontrol/document/page_reader.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/automation/variant.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"

namespace tessera {
namespace {

constexpr const char* kDebugTitle = "Debug";

// The status of the utility control's last transfer; 0 from a utility
// control that does not record one.
int32_t StatusOf(automation::Dispatch& utilControl) {
    try {
        return utilControl.Invoke(frmTransferControl::kGetHttpStatus, {}).ToInt32();
    } catch (const automation::AutomationError&) {
        return 0;
    }
}

}  // namespace

void PageReader::AddDownloadMethods() {
    using automation::Arguments;
    using automation::Variant;
    m_dispatch
        .Add(kGetURLData, "GetURLData", 1, automation::kNoFlags,
             [this](Arguments a) {
                 GetURLData(a[0].ToString());
                 return Variant();
             })
        .Add(kDownloadFile, "DownloadFile", 3, automation::kTakesLocalPaths, [this](Arguments a) {
            DownloadFile(a[0].ToString(), a[1].ToString(), a[2].ToString());
            return Variant();
        });
}

void PageReader::GetURLData(const std::string& httpUserAgent) {
    // Messages run below may drop the owner's last reference to this object.
    std::shared_ptr<PageReader> keepAlive = weak_from_this().lock();
    // The status belongs to this download from its start: one that fails
    // before an answer comes leaves 0, not the last report's status.
    m_httpStatus = 0;
    auto form = std::make_unique<frmTransferControl>();

    if (m_debug == 1) {
        forms::ShowMessageBox("m_URL = " + m_URL, kDebugTitle);
        forms::ShowMessageBox("HttpUserAgent = " + httpUserAgent, kDebugTitle);
    }
    forms::PumpPending();

    std::vector<automation::Variant> args{automation::Variant(m_URL), automation::Variant(httpUserAgent)};
    // Read as the server says the report is encoded (UTF-8 or the code page).
    std::string text = form->utilControl->Invoke(frmTransferControl::kDownloadReportText, args).ToString();
    // Recorded, not judged: an error page is still split and indexed as the
    // report, and the host decides what to make of the status.
    const int32_t status = StatusOf(*form->utilControl);
    form.reset();

    forms::PumpPending();
    if (m_debug == 1) forms::ShowMessageBox("data = " + text, kDebugTitle);
    forms::PumpPending();

    LoadText(std::move(text));
    m_httpStatus = status;

    forms::PumpPending();
    if (m_debug == 1) {
        forms::ShowMessageBox("Number of Commands = " + automation::NumberToText(NumberOfCommands() - 1), kDebugTitle);
    }
    IndexPages();
}

int32_t PageReader::DownloadFile(const std::string& url, const std::string& localFile,
                                 const std::string& httpUserAgent) {
    frmTransferControl form;
    std::vector<automation::Variant> args{automation::Variant(url), automation::Variant(httpUserAgent),
                                          automation::Variant(localFile)};
    // The count is not looked at: the caller looks for the file, or the status.
    form.utilControl->Invoke(frmTransferControl::kDownloadURLToFile, args);
    return StatusOf(*form.utilControl);
}


int32_t PageReader::DownloadCheckedFile(const std::string& url, const std::string& localFile,
                                        const std::string& httpUserAgent, const std::string& kind,
                                        std::optional<automation::AutomationError>& failure) {
    frmTransferControl form;
    std::vector<automation::Variant> args{automation::Variant(url), automation::Variant(httpUserAgent),
                                          automation::Variant(localFile), automation::Variant(kind)};
    try {
        form.utilControl->Invoke(frmTransferControl::kDownloadURLToCheckedFile, args);
    } catch (const automation::AutomationError& e) {
        failure = e;
    }
    return StatusOf(*form.utilControl);
}

}  // namespace tessera
