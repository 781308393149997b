#include <filesystem>
#include <string_view>
#include <system_error>

#include "components/imageprinter/printed_pictures.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_table.h"
#include "pagecontrol/render/line_values.h"
#include "platform/automation/automation_error.h"
#include "platform/forms/message_queue.h"

namespace tessera {
namespace {

constexpr int32_t kLetterWidthTwips = 12240;
constexpr int32_t kLetterHeightTwips = 15840;

}  // namespace

void TesseraCtrl::Dispatch(const render::CommandEntry& command, Fields& fields) {
    render::LineValues line =
        render::ReadLine(command, fields, [this](const std::string& address) { return ImageFileOf(address); });
    (this->*command.handler)(line);
}

automation::Variant TesseraCtrl::Invoke(automation::DispId id, automation::Arguments args) {
    // A call made from inside another (through a pumped message) does not
    // forget the outer call's failure.
    if (m_callDepth == 0) ForgetFailure();
    ++m_callDepth;
    struct Leave {
        int32_t& depth;
        ~Leave() { --depth; }
    } leave{m_callDepth};
    try {
        return DispatchObject::Invoke(id, args);
    } catch (const automation::AutomationError& e) {
        NoteFailure(e);
        throw;
    }
}

void TesseraCtrl::NoteFailure(ReportFailure failure) {
    m_lastFailure = std::move(failure);
    ++m_failureCount;
}

void TesseraCtrl::NoteFailure(const automation::AutomationError& error) {
    // A drawing failure was recorded where it happened.
    if (dynamic_cast<const ReportError*>(&error) == nullptr) NoteFailure(FailureOfCall(error));
}

void TesseraCtrl::DrawPage(int16_t pageNumber) {
    if (m_isPrinting == 0 && m_isMakingPDF == 0) ForgetFailure();
    if (pageNumber < 1) {
        pageNumber = 1;
        m_currentPage = 1;
    }
    const int32_t start = m_pageReader->GetStartingCommandNumber(pageNumber);

    if (m_isPrinting == 0 && m_isMakingPDF == 0) {
        ScreenDisplay->Clear();
        ScreenDisplay->SetScaleModePixels();
        ScreenDisplay->SetSizeTwips(kLetterWidthTwips, kLetterHeightTwips);
        ReadScreenResolution();
    }

    int32_t n = start;
    // Lines are copies: a pumped message may change the document under us.
    // One line buffer and one field list serve the whole page.
    std::string line;
    Fields fields;
    m_pageReader->ReadCommand(n, line);
    while (!PageReader::IsPageBreakLine(line) && !PageReader::IsEndLine(line)) {
        ScreenDisplay->Refresh();
        forms::PumpPending();

        SplitFields(line, fields);
        if (fields.size() >= 2) {
            m_commandWord = fields[0];
            // Words of commands this control does not draw are ignored, but
            // open the part as any line that brings no pages of its own.
            const render::CommandEntry* command = render::FindCommand(fields[0]);
            const bool bringsPages = command != nullptr && command->bringsPages;
            if (!bringsPages && m_isMakingPDF == 1 && m_pdfPartPending == 1) OpenPdfPart();
            const std::string word = fields[0];
            m_drawingLine = n;
            try {
                if (command != nullptr) Dispatch(*command, fields);
            } catch (const automation::AutomationError& e) {
                // The host names the report line, its word and field in its message.
                m_drawingLine = -1;
                ReportError failure(FailureOfLine(n, word, e));
                NoteFailure(failure.Failure());
                throw failure;
            }
            m_drawingLine = -1;
        }

        n = n + 1;
        m_pageReader->ReadCommand(n, line);
        forms::PumpPending();
    }

    if (m_isPrinting == 0) ClearImageCache();
}

std::vector<int32_t> TesseraCtrl::ChosenPages() const {
    const int32_t pages = m_pageReader->NumberOfPages();
    std::vector<int32_t> chosen;
    if (m_pageSelection.empty()) {
        for (int32_t page = 1; page <= pages; ++page) chosen.push_back(page);
    } else {
        for (int32_t page : m_pageSelection) {
            if (page >= 1 && page <= pages) chosen.push_back(page);
        }
    }
    return chosen;
}

void TesseraCtrl::OpenPdfPart() {
    DeleteFileQuietly(m_pdfPartFile);
    automation::Variant args[] = {automation::Variant(m_pdfPartFile)};
    Writer().Invoke(kvrpdf::KVRPDF::kOpenDocument, args);
    m_pdfPartPending = 0;
    m_pdfPartStart = m_pdfWatch.Additions();
}

void TesseraCtrl::ClearImageCache() {
    if (m_printedPictures) m_printedPictures->Clear();
    for (int i = 1; i <= kImageCacheSize; ++i) {
        if (m_imageFiles[i].empty()) continue;
        // A cached file that is already gone needs no deleting; anything else
        // that stops the delete is reported, leaving this entry as it is.
        std::error_code error;
        std::filesystem::remove(m_imageFiles[i], error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw automation::AutomationError::PathFileAccess();
        }
        m_imageFiles[i].clear();
        m_imageURLs[i].clear();
    }
}

}  // namespace tessera
