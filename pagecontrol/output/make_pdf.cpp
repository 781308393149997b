// MakePDF: the whole report through the PDF writer into one file, in parts
// that are joined with the attachments in report order.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/output/notice.h"
#include "pagecontrol/output/pdf_work_files.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/files/file_ops.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"
#include "platform/settings/settings.h"
#include "platform/shell/open_document.h"

namespace tessera {
namespace {

constexpr int kLeftoverParts = 100;

// What an earlier run may have left in the work folder: the parts PartName
// 1 to kLeftoverParts, the parts held for joining, the main and merge files.
// Found by one reading of the folder rather than a look-up each: a one-page
// document would otherwise spend more on them than on its drawing.
void DeleteLeftovers(const std::string& folder) {
    std::vector<std::string> leftovers;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == pdfwork::kMainName || name == pdfwork::kMergeName ||
            files::MatchesWildcard(pdfwork::kHeldPattern, name)) {
            leftovers.push_back(name);
            continue;
        }
        using pdfwork::kPartPrefix, pdfwork::kPdfSuffix;
        if (!name.starts_with(kPartPrefix) || !name.ends_with(kPdfSuffix)) continue;
        const std::string_view number(name.data() + kPartPrefix.size(),
                                      name.size() - kPartPrefix.size() - kPdfSuffix.size());
        if (number.empty() || number.size() > 3 || number.front() == '0' ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        if (std::stoi(std::string(number)) <= kLeftoverParts) leftovers.push_back(name);
    }
    for (const std::string& name : leftovers) DeleteFileQuietly(folder + name);
}

}  // namespace

void TesseraCtrl::MakePDF() {
    ForgetFailure();
    std::string folder;
    try {
        m_isPrinting = 0;
        m_isMakingPDF = 1;
        m_pdfPartNumber = 1;
        folder = Writer().Invoke(kvrpdf::KVRPDF::kGetTempFolder, {}).ToString();
        automation::Variant info[] = {automation::Variant(m_pdfTitle), automation::Variant(m_pdfAuthor)};
        Writer().Invoke(kvrpdf::KVRPDF::kSetDocumentInfo, info);
        m_pdfInfoIntact = true;
        m_pdfMainFile = folder + pdfwork::kMainName;
        m_pdfPartFile = pdfwork::PartName(folder, m_pdfPartNumber);
        m_pdfMergeFile = folder + pdfwork::kMergeName;
        DeleteLeftovers(folder);
        m_pdfPartNumber = 2;
    } catch (const automation::AutomationError& e) {
        m_isMakingPDF = 0;
        NoteFailure(e);
        throw;
    } catch (...) {
        m_isMakingPDF = 0;
        throw;
    }
    m_pdfFolder = folder;
    m_pdfDeferred.clear();

    try {
        m_pdfPartPending = 1;
        m_pdfDeferMerges = true;

        gdi::DeviceContext& dc = ScreenDisplay->DeviceContext();
        SelectNoticeFont(dc, m_savedFont);
        WriteNotice(dc, automation::RoundToInt32(4.0 * m_xResolution), m_yResolution, "PDF Progress");
        ScreenDisplay->Refresh();

        const std::vector<int32_t> chosen = ChosenPages();
        const int32_t pages = static_cast<int32_t>(chosen.size());
        if (const int64_t most = settings::Current().maxPdfPages; pages > most) {
            throw automation::AutomationError(7, "Out of memory: the report has " + std::to_string(pages) +
                                                     " pages, more than the " + std::to_string(most) +
                                                     " of TESSERA_MAX_PDF_PAGES");
        }
        SetMinValue(0);
        SetMaxValue(pages);
        progressMeter->Move(automation::RoundToInt16(2.0 * m_xResolution),
                            automation::RoundToInt32(1.5 * m_yResolution));
        progressMeter->SetVisible(true);

        // page counts the pages drawn; the report's own number is chosen[page - 1].
        for (int32_t page = 1; page <= pages; ++page) {
            m_pdfPageAttachment.reset();
            DrawPage(static_cast<int16_t>(chosen[static_cast<size_t>(page - 1)]));
            SetCurrentValue(page);
            forms::PumpPending();
            // Each page is a page of the PDF, as on paper, drawn or blank,
            // unless its attachment stands in for it: a part is opened for
            // it when none is, and NewPage ends it. The page NewPage begins
            // after the last one has nothing on it, and the writer leaves
            // such a page out when the document is closed.
            if (!PdfPageIsAttachmentOnly()) {
                if (m_pdfPartPending == 1) OpenPdfPart();
                Writer().Invoke(kvrpdf::KVRPDF::kNewPage, {});
            }
            forms::PumpPending();
        }

        // The last part joins the set-aside ones; then one pass writes the main file.
        if (m_pdfPartPending == 0) ClosePdfPart();
        // Only a main file that is one part of the writer's, renamed, keeps its information.
        m_pdfInfoIntact = m_pdfInfoIntact && m_pdfDeferred.size() == 1 && !FileExists(m_pdfMainFile);
        m_pdfDeferMerges = false;
        CompleteDeferredMerge();
        m_isMakingPDF = 0;
        DeleteFileQuietly(m_pdfPartFile);
        DeleteFileQuietly(m_pdfMergeFile);

        if (m_isFission == 0) {
            const std::string path = m_pdfMainFile;
            m_pdfMainFile = "\"" + path + "\"";
            shell::OpenDocument(path);
        }
    } catch (const automation::AutomationError& e) {
        m_isMakingPDF = 0;
        m_pdfInfoIntact = false;
        // What was merged before the failure stays in the main file.
        m_pdfDeferMerges = false;
        CompleteDeferredMerge();
        NoteFailure(e);
        forms::ShowMessageBox("Error = " + automation::NumberToText(e.Number()) + " " + e.Description(), "Error");
    }
}

std::string TesseraCtrl::GetPDFMain() {
    // The host may look at the file in the middle of a run.
    CompleteDeferredMerge();
    return m_pdfMainFile;
}

}  // namespace tessera
