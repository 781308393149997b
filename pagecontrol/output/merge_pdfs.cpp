// MergePDFs: appends one PDF file to another through the merge library, or
// moves it into place when there is nothing to append to yet.
//
// During a PDF run every merge onto the main file is deferred: the incoming
// file is opened and checked at once (so a broken attachment is reported
// and skipped at its own line, with a fresh part name after it), then set
// aside, and the run's end joins the main file and everything set aside in
// one pass. A report with many attachments therefore writes its main file
// once instead of once per attachment. When that pass fails (a full disk, a
// held file spoilt), the held files are appended one at a time as without
// deferring, so only a file whose own append fails is lost, with its box.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "components/pdfmerge/pdf_merge.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/output/pdf_work_files.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using automation::AutomationError;

constexpr int32_t kNotAPdf = 321;  // "invalid file format"

void Rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    if (ec == std::errc::no_such_file_or_directory) throw AutomationError::FileNotFound();
    throw AutomationError::PathFileAccess();
}

// A file that is to become part of the main file must be a readable PDF
// with pages: one without would make the final join fail, and with it the
// report's own pages.
void RequirePdf(const std::string& path) {
    if (!FileExists(path)) throw AutomationError::FileNotFound();
    const int64_t pages = pdfmerge::CheckInput(path);
    if (pages < 0) throw AutomationError(kNotAPdf, "Invalid file format: " + pdfmerge::LastError());
    if (pages == 0) throw AutomationError(kNotAPdf, "Invalid file format: the PDF file has no pages");
}

// Runs one merge job writing output from inputs in order.
void Join(const std::string& output, const std::vector<std::string>& inputs) {
    const int32_t handle = pdfmerge::apCreateMerge(output);
    if (handle <= 0) throw AutomationError::OutOfMemory();
    for (const std::string& input : inputs) {
        pdfmerge::apSetFunction(handle, pdfmerge::kAddPages, 0, 0, input, "0");
    }
    if (pdfmerge::apClose(handle) != 0) throw AutomationError(kNotAPdf, "Invalid file format: " + pdfmerge::LastError());
}

}  // namespace

void TesseraCtrl::MergePDFs(const std::string& dest, const std::string& src) {
    // The host may only join files of the PDF work folder.
    if (!IsInPdfWorkFolder(dest) || !IsInPdfWorkFolder(src)) return;
    // Before the first run there is no work file name yet.
    if (m_pdfMergeFile.empty()) m_pdfMergeFile = fs::path(dest).parent_path() / pdfwork::kMergeName;
    CompleteDeferredMerge();
    const bool deferring = std::exchange(m_pdfDeferMerges, false);
    MergeParts(dest, src);
    m_pdfDeferMerges = deferring;
}

bool TesseraCtrl::IsInPdfWorkFolder(const std::string& path) {
    try {
        if (!pdf || path.empty() || path.find('\0') != std::string::npos) return false;
        fs::path folder = fs::path(Writer().Invoke(kvrpdf::KVRPDF::kGetTempFolder, {}).ToString()).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();
        const fs::path file(path);
        if (!file.is_absolute() || !file.has_filename()) return false;
        for (const fs::path& part : file) {
            if (part == ".." || part == ".") return false;
        }
        // Directly inside the folder as named, and the same folder once
        // every link on the way is resolved.
        if (file.parent_path() != folder) return false;
        std::error_code ec;
        const fs::path folderReal = fs::canonical(folder, ec);
        if (ec) return false;
        const fs::path parentReal = fs::canonical(file.parent_path(), ec);
        if (ec || parentReal != folderReal) return false;
        // The file itself: absent, or a plain file, never a link.
        const fs::file_status status = fs::symlink_status(file, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return false;
        return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
    } catch (...) {
        return false;
    }
}

void TesseraCtrl::MergeParts(const std::string& dest, const std::string& src, bool ownPart) {
    if (!ownPart) m_pdfInfoIntact = false;  // an attachment's pages reach the main file by a join
    const bool destExists = FileExists(dest);
    DeleteFileQuietly(m_pdfMergeFile);
    try {
        if (m_pdfDeferMerges && dest == m_pdfMainFile) {
            if (!ownPart) RequirePdf(src);
            const std::string held =
                pdfwork::HeldName(m_pdfFolder, static_cast<int32_t>(m_pdfDeferred.size() + 1));
            Rename(src, held);
            m_pdfDeferred.push_back(held);
            return;
        }
        RequirePdf(src);
        if (destExists) {
            Join(m_pdfMergeFile, {dest, src});
            DeleteFileQuietly(dest);
            DeleteFileQuietly(src);
            Rename(m_pdfMergeFile, dest);
        } else {
            Rename(src, dest);
        }
    } catch (const AutomationError& e) {
        MergeFailed(e.Number(), e.Description(), src);
    } catch (const std::bad_alloc&) {
        MergeFailed(7, "Out of memory", src);
    }
}

void TesseraCtrl::CompleteDeferredMerge() {
    if (m_pdfDeferred.empty()) return;
    std::vector<std::string> held;
    held.swap(m_pdfDeferred);
    const std::string& dest = m_pdfMainFile;
    try {
        if (!FileExists(dest) && held.size() == 1) {
            Rename(held.front(), dest);
        } else {
            std::vector<std::string> inputs;
            if (FileExists(dest)) inputs.push_back(dest);
            inputs.insert(inputs.end(), held.begin(), held.end());
            DeleteFileQuietly(m_pdfMergeFile);
            Join(m_pdfMergeFile, inputs);
            DeleteFileQuietly(dest);
            Rename(m_pdfMergeFile, dest);
        }
    } catch (const AutomationError&) {
        AppendOneByOne(held);
    } catch (const std::bad_alloc&) {
        // A join of two may fit where the join of all did not.
        AppendOneByOne(held);
    }
    for (const std::string& file : held) DeleteFileQuietly(file);
}

void TesseraCtrl::AppendOneByOne(const std::vector<std::string>& held) {
    DeleteFileQuietly(m_pdfMergeFile);
    const bool deferring = std::exchange(m_pdfDeferMerges, false);
    // A main file that no longer reads would take every append down with it.
    if (FileExists(m_pdfMainFile) && pdfmerge::CheckInput(m_pdfMainFile) < 0) {
        MergeFailed(kNotAPdf, "Invalid file format: " + pdfmerge::LastError(), m_pdfMainFile);
    }
    // The part the writer may have open (a host asking for the file in the
    // middle of a run) keeps its name; the boxes' fresh names are for later parts.
    const std::string openPart = m_pdfPartFile;
    for (const std::string& file : held) MergeParts(m_pdfMainFile, file);
    if (m_pdfPartPending == 0) m_pdfPartFile = openPart;
    m_pdfDeferMerges = deferring;
}

void TesseraCtrl::MergeFailed(int32_t number, const std::string& description, const std::string& src) {
    MergeFailed(automation::AutomationError(number, description), src);
}

void TesseraCtrl::MergeFailed(const automation::AutomationError& error, const std::string& src) {
    const int32_t number = error.Number();
    const std::string& description = error.Description();
    try {
        // Hosts read the skipped attachment from the failure, at its line;
        // a refused field says itself that the PDF skips it.
        ReportFailure failure = m_drawingLine >= 0 ? FailureOfLine(m_drawingLine, m_commandWord, error)
                                                   : FailureOfCall(error);
        if (failure.field < 0) failure.reason = description + "; the attachment is skipped";
        NoteFailure(std::move(failure));
        forms::ShowMessageBox(
            "An error occured while attempting to import a PDF attachment to a report.\r\nThe error is " +
                automation::NumberToText(number) + " " + description + "\r\nThe attachment will be skipped.",
            "Error");
        DeleteFileQuietly(src);
        DeleteFileQuietly(m_pdfMergeFile);
        const std::string folder = Writer().Invoke(kvrpdf::KVRPDF::kGetTempFolder, {}).ToString();
        m_pdfPartFile = pdfwork::PartName(folder, static_cast<int32_t>(m_pdfPartNumber));
        if (m_pdfPartNumber < INT16_MAX) ++m_pdfPartNumber;
    } catch (...) {
        // Failures while reporting a failure are ignored.
    }
}

}  // namespace tessera
