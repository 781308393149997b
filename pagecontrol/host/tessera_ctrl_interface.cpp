// The page control's public interface: page navigation, the setters and
// getters, the host-fed lines, and the dispatch table that makes all of them
// callable by name and identifier.

#include "pagecontrol/host/tessera_ctrl_interface.h"

#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/document/page_reader.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"

namespace tessera {

namespace {
constexpr int16_t kControlVersion = 14;
}  // namespace

std::shared_ptr<automation::Dispatch> NewTesseraCtrl() { return std::make_shared<TesseraCtrl>(); }

void TesseraCtrl::NextPage() {
    const int32_t pages = m_pageReader->NumberOfPages();
    if (m_currentPage + 1 <= pages) {
        ++m_currentPage;
        DrawPage(m_currentPage);
    } else {
        forms::ShowMessageBox("Last page is currently displayed.", "Alert");
    }
}

void TesseraCtrl::PrevPage() {
    if (m_currentPage - 1 > 0) {
        --m_currentPage;
        DrawPage(m_currentPage);
    } else {
        forms::ShowMessageBox("First page is currently displayed.", "Alert");
    }
}

// The version the control reports; report URLs carry an older number.
int16_t TesseraCtrl::GetControlVersion() const { return kControlVersion; }

void TesseraCtrl::SetNumberOfCommands(int16_t num) {
    // Lines a script hands over are no local file's: they read local
    // pictures only from the folder their host named.
    m_reportFolder = m_hostLinesFolder;
    m_pageReader->SetNumberOfCommands(num);
}

void TesseraCtrl::AddPrintCommand(const std::string& command, int16_t num) {
    m_pageReader->AddPrintCommand(command, num);
}

// Nothing is redrawn: the host calls DrawPage when it wants a page.
void TesseraCtrl::ReIndexLines() { m_pageReader->ReIndexLines(); }

void TesseraCtrl::SetHttpUserAgent(const std::string& httpUserAgent) { m_httpUserAgent = httpUserAgent; }

void TesseraCtrl::SetIsFission(int32_t isFission) { m_isFission = isFission; }

// Both switches agree afterwards; only 1 turns the diagnostic boxes on.
void TesseraCtrl::SetDebug(int16_t mDebug) {
    m_debug = mDebug;
    m_pageReader->SetMDebug(automation::NumberToText(static_cast<int32_t>(mDebug)));
}

int16_t TesseraCtrl::GetCompletedPrinting() const { return m_completedPrinting; }

int32_t TesseraCtrl::GetHttpStatus() const { return m_pageReader->HttpStatus(); }

void TesseraCtrl::LoadReportText(std::string text, std::filesystem::path folder) {
    ForgetFailure();
    try {
        m_reportFolder.clear();
        m_pageReader->LoadText(std::move(text));
        m_pageReader->ForgetHttpStatus();
        m_reportFolder = std::move(folder);
        m_pageReader->IndexPages();
    } catch (const automation::AutomationError& e) {
        NoteFailure(e);
        throw;
    }
}

int32_t TesseraCtrl::NumberOfPages() const { return m_pageReader->NumberOfPages(); }

void TesseraCtrl::DeclareInterface() {
    using automation::Arguments;
    using automation::Variant;
    // Methods whose work belongs to other parts of the control join the
    // table under their fixed identifiers (tessera_ctrl_interface.h).
    m_dispatch.Add(kDispNextPage, "NextPage", 0, automation::kNoFlags, [this](Arguments) {
        NextPage();
        return Variant();
    });
    m_dispatch.Add(kDispPrevPage, "PrevPage", 0, automation::kNoFlags, [this](Arguments) {
        PrevPage();
        return Variant();
    });
    m_dispatch.Add(kDispGetURLData, "GetURLData", 1, automation::kMakesPdf, [this](Arguments a) {
        GetURLData(a[0].ToString());
        return Variant();
    });
    m_dispatch.Add(kDispGetControlVersion, "GetControlVersion", 0, automation::kNoFlags,
                   [this](Arguments) { return Variant(GetControlVersion()); });
    m_dispatch.Add(kDispDrawPage, "DrawPage", 1, automation::kNoFlags, [this](Arguments a) {
        DrawPage(a[0].ToInt16());
        return Variant();
    });
    m_dispatch.Add(kDispSetNumberOfCommands, "SetNumberOfCommands", 1, automation::kNoFlags, [this](Arguments a) {
        SetNumberOfCommands(a[0].ToInt16());
        return Variant();
    });
    m_dispatch.Add(kDispAddPrintCommand, "AddPrintCommand", 2, automation::kNoFlags, [this](Arguments a) {
        // Convert both before the call, as automation does.
        std::string command = a[0].ToString();
        int16_t num = a[1].ToInt16();
        AddPrintCommand(command, num);
        return Variant();
    });
    m_dispatch.Add(kDispReIndexLines, "ReIndexLines", 0, automation::kNoFlags, [this](Arguments) {
        ReIndexLines();
        return Variant();
    });
    m_dispatch.Add(kDispSetHttpUserAgent, "SetHttpUserAgent", 1, automation::kNoFlags, [this](Arguments a) {
        SetHttpUserAgent(a[0].ToString());
        return Variant();
    });
    m_dispatch.Add(kDispSetIsFission, "SetIsFission", 1, automation::kNoFlags, [this](Arguments a) {
        SetIsFission(a[0].ToInt32());
        return Variant();
    });
    m_dispatch.Add(kDispSetDebug, "SetDebug", 1, automation::kNoFlags, [this](Arguments a) {
        SetDebug(a[0].ToInt16());
        return Variant();
    });
    m_dispatch.Add(kDispPrintPages, "PrintPages", 0, automation::kNoFlags, [this](Arguments) {
        PrintPages();
        return Variant();
    });
    m_dispatch.Add(kDispGetCompletedPrinting, "GetCompletedPrinting", 0, automation::kNoFlags,
                   [this](Arguments) { return Variant(GetCompletedPrinting()); });
    m_dispatch.Add(kDispGetHttpStatus, "GetHttpStatus", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetHttpStatus()); });
}

}  // namespace tessera
