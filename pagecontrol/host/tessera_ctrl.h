#pragma once
// The page printing control as the host sees it, and the drawing state its
// page renderer shares between the command handlers. The renderer's bodies
// live in pagecontrol/render/, start-up and shut-down here in host/.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pagecontrol/host/object_safety.h"
#include "pagecontrol/output/pdf_writer_watch.h"
#include "pagecontrol/render/report_failure.h"
#include "platform/automation/dispatch.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_types.h"
#include "platform/forms/picture_box.h"
#include "pagecontrol/render/target.h"

namespace imageprinter {
class PrintedPictures;
}

namespace tessera {

class PageReader;
class TesseraCtrlTestAccess;

namespace render {
struct CommandEntry;
class LineValues;
std::vector<CommandEntry> BuildCommands();
}  // namespace render

class TesseraCtrl : public automation::DispatchObject {
public:
    // Entries 1 to 500 of the image cache; entry 0 is never used.
    static constexpr int kImageCacheSize = 500;

    TesseraCtrl();
    ~TesseraCtrl() override;
    TesseraCtrl(const TesseraCtrl&) = delete;
    TesseraCtrl& operator=(const TesseraCtrl&) = delete;

    // Draws one page (1-based) on the current target: the screen, the
    // printer while printing, the PDF writer while making a PDF.
    void DrawPage(int16_t pageNumber);

    // Loads the report at url (the control version is appended), indexes it
    // and shows page 1 (tessera_ctrl_load.cpp).
    void GetURLData(const std::string& url);
    // The URL GetURLData fetches for url: the control version in its query.
    static std::string WithControlVersion(const std::string& url);
    // The HTTP user agent until the host sets another.
    static constexpr const char* kDefaultUserAgent = "CorvaneOnline";

    // Answers a scripting host's safety questions (always safe for both).
    automation::ObjectSafety* QueryObjectSafety() override { return &m_objectSafety; }

    // The screen surface the host shows.
    forms::PictureBox& Screen() { return *ScreenDisplay; }

    // Public interface (tessera_ctrl_interface.cpp); DrawPage is above.
    void NextPage();
    void PrevPage();
    int16_t GetControlVersion() const;
    void SetNumberOfCommands(int16_t num);
    void AddPrintCommand(const std::string& command, int16_t num);
    void ReIndexLines();
    void SetHttpUserAgent(const std::string& httpUserAgent);
    void SetIsFission(int32_t isFission);
    void SetDebug(int16_t mDebug);
    int16_t GetCompletedPrinting() const;
    // The HTTP status the server answered the report's download with (200,
    // 404, ...): the report is drawn whatever it is, as before, and a host
    // that must not show or print a server's error page checks it. 0 for a
    // report that did not come from a URL, or when no answer came.
    int32_t GetHttpStatus() const;
    // Prints every page on the queue the host's print dialog names
    // (pagecontrol/output/print_pages.cpp). Reports nothing; the outcome is
    // GetCompletedPrinting.
    void PrintPages();

    // PDF output (pagecontrol/output/): the whole report into one PDF file,
    // attachments merged in; the progress bar; the desktop's PDF reader.
    void MakePDF();
    std::string GetPDFMain();
    void MergePDFs(const std::string& dest, const std::string& src);
    void SetMaxValue(int32_t val);
    void SetMinValue(int32_t val);
    void SetCurrentValue(int32_t val);
    int16_t GetHasAdobeAcrobat();

    // For hosts, outside the dispatch interface: load a report text with the
    // same split and page index as a download (no 16-bit line limit), and
    // read where the control stands. A report read from a local file names
    // its folder: its Image lines may then name pictures by paths inside
    // that folder (never outside it). Without a folder, and for every report
    // from a URL, no local file is read.
    void LoadReportText(std::string text, std::filesystem::path folder = {});
    // GetURLData without its last step: downloads and indexes the report
    // (control version appended, HTTP status recorded) and stops there, as
    // LoadReportText does: a "ToPDF" report is not made into a PDF, no page
    // is drawn, nothing is opened. For a host that checks the status and
    // applies its own choices (pages, paper, printer) before it draws,
    // prints or runs MakePDF itself.
    void LoadReportURL(const std::string& url);
    const std::filesystem::path& ReportFolder() const { return m_reportFolder; }
    // The report as the last load read it: what a host checks, so a check
    // reads the text that is drawn and never downloads it again.
    std::shared_ptr<const PageReader> LoadedReport() const { return m_pageReader; }
    // The folder whose files the lines a host hands over one by one
    // (SetNumberOfCommands, AddPrintCommand) may name as pictures, as a
    // report file's lines name files of its folder; empty: none. Loads
    // keep their own (LoadReportText its folder, GetURLData none).
    void SetReportFolder(std::filesystem::path folder) { m_hostLinesFolder = std::move(folder); }
    int32_t NumberOfPages() const;
    int16_t CurrentPage() const { return m_currentPage; }
    // For hosts whose screen changes its pixels per inch (a window moved to
    // another display): the screen takes the new resolution at the same
    // size in inches and the current page is drawn again on it; without a
    // current page it is left white. Fails as DrawPage does. A host that
    // draws a page of its choice next asks for no redraw (drawCurrentPage
    // false): the current page is then not drawn again, nor can it fail.
    void SetScreenDpi(int dpi, bool drawCurrentPage = true);
    // For hosts that serve many reports with one control: puts back the
    // state a new control starts from, which loads otherwise keep (the
    // Font and Color a report ended with, the writer's and the 2D control's
    // settings, the page selection), so the next report draws as it would on
    // a new control. The screen's picture, resolution and pixels stay (the
    // next page drawn clears it), and so do the host's own choices (the
    // fission flag, the user agent, the document information).
    void ResetDrawingState();
    // True when the last load was GetURLData of a "ToPDF" report, already
    // made into a PDF.
    bool LoadedAsPDF() const { return m_loadedAsPDF == 1; }
    forms::PictureBox& ProgressMeter() { return *progressMeter; }

    // Why the last call from the host failed: its report line, command
    // word, field and reason, and the error it failed with. Loading,
    // drawing, printing and PDF runs record it (a PDF run's and a print
    // run's failures too, though those calls report nothing); each call from
    // the host starts afresh. FailureCount grows with every failure recorded,
    // so a host can tell a failure's message box from any other.
    const ReportFailure& LastFailure() const { return m_lastFailure; }
    int64_t FailureCount() const { return m_failureCount; }
    automation::Variant Invoke(automation::DispId id, automation::Arguments args) override;

    // For hosts: what the next print runs and PDF runs take. Pages are
    // 1-based, in the order drawn; empty means every page. A page past the
    // end is passed over. An empty title keeps the control's own job name;
    // options are CUPS job options ("media=A4", "fit-to-page").
    void SetPageSelection(std::vector<int32_t> pages) { m_pageSelection = std::move(pages); }
    void SetPrintJob(std::string title, std::vector<std::string> options) {
        m_printTitle = std::move(title);
        m_printOptions = std::move(options);
    }
    // For hosts: draws pages (1-based, in order) on a printer-like context
    // of their own (a document context, gdi::DeviceContext::CreateDocument)
    // as a print run draws them on a printer: at the context's resolution,
    // each page ended with its EndPage, the context's own drawing objects
    // put back afterwards. Failures are raised, with the failing line as
    // LastDrawFailure says; the resolutions are 72 afterwards, as after a
    // print run. The host finishes the document (EndDoc).
    void DrawPagesOn(const std::shared_ptr<gdi::DeviceContext>& dc, const std::vector<int32_t>& pages);
    // The title and author of the PDF files the next runs make (empty ones
    // are left out). The writer writes them with each part, so a PDF of the
    // report's own pages alone carries them as made; one joined from parts
    // or with attachments does not (PdfHoldsDocumentInfo says which).
    void SetDocumentInfo(std::string title, std::string author) {
        m_pdfTitle = std::move(title);
        m_pdfAuthor = std::move(author);
    }
    bool PdfHoldsDocumentInfo() const { return m_pdfInfoIntact; }

private:
    friend class TesseraCtrlTestAccess;
    // The command table names the handlers below.
    friend std::vector<render::CommandEntry> render::BuildCommands();
    using Fields = std::vector<std::string>;

    // Command handlers, one per command word. Each takes its line as read
    // by the word's command table entry (Dispatch reads it), and may take
    // over its texts.
    void Text(render::LineValues& line);
    void Color(render::LineValues& line);
    void Font(render::LineValues& line);
    void Image(render::LineValues& line);
    void FillRect(render::LineValues& line);
    void Line(render::LineValues& line);
    void Rect(render::LineValues& line);
    void RoundRect(render::LineValues& line);
    void FillRoundRect(render::LineValues& line);
    void BarCode(render::LineValues& line);
    void TwoD(render::LineValues& line);  // the "2D" command
    void PDFReport(render::LineValues& line);

    // Fills the dispatch table (at start-up).
    void DeclareInterface();

    // The targets the mode flags choose now, the printer's context of a
    // print run (5 without one) and the context the barcode commands and
    // local pictures draw on (render/target.cpp).
    render::Targets Targets() const;
    gdi::DeviceContext& PrinterContext();
    render::PixelTarget PixelTargetNow();

    // Starts a call from the host: no failure yet.
    void ForgetFailure() { m_lastFailure = {}; }
    void ReadScreenResolution();  // m_xResolution, m_yResolution from the screen
    void CreateComponents();      // pdf and bc, new
    void PutBackScreenObjects();  // the screen surface's start-up font, pen and brush
    // Records why the call fails (or, in a PDF or print run, what failed).
    void NoteFailure(ReportFailure failure);
    // The same for an error on its way out of a call, unless already recorded.
    void NoteFailure(const automation::AutomationError& error);
    // Reads a line by its command's entry and runs the command's handler.
    void Dispatch(const render::CommandEntry& command, Fields& fields);
    // The pages a print or PDF run draws, in order.
    std::vector<int32_t> ChosenPages() const;
    // The page loop of a print run: each page between startPage and
    // endPage (false from endPage fails with 5), the host's messages run
    // around it and its progress reported (print_pages.cpp).
    void DrawPageRun(const std::vector<int32_t>& pages, const std::function<bool()>& startPage,
                     const std::function<bool()>& endPage);
    // The PDF writer; 429 when it could not be created at start-up.
    // The PDF writer, every call counted by m_pdfWatch; 429 when it could
    // not be created at start-up.
    automation::Dispatch& Writer();
    // Deletes the image cache's files and empties it.
    void ClearImageCache();
    // The file of image cache slot k for a URL (image_command.cpp).
    static std::string ImageCacheFileName(int slot, const std::string& url);
    // The picture file an Image line's URL names, downloaded into the cache
    // or found in the local report's folder; empty while making a PDF from
    // a URL (the writer fetches it). Fails naming the URL and the reason.
    std::string ImageFileOf(const std::string& url);
    // An Image line's local picture on the PDF writer's page (inches).
    void PlaceLocalImage(const std::string& path, double x, double y, double width, double height);
    // Creates, selects and fits a font of wanted height h on dc (Font command).
    void FitAndSelectFont(gdi::DeviceContext& dc, double h, int32_t escapement, int32_t weight,
                          const std::string& faceName);
    // The description of the font selected into dc.
    static void GetCurrentLogFont(gdi::DeviceContext& dc, gdi::LogFont& record);

    // PDF output internals (pagecontrol/output/).
    void DeclarePdfInterface();
    // Joins src onto dest without the host-call rule; while a run defers
    // merges, src is only checked and set aside. A part this control's
    // writer has just finished (ownPart) needs no check.
    void MergeParts(const std::string& dest, const std::string& src, bool ownPart = false);
    // Joins every set-aside file onto the main file in one pass.
    void CompleteDeferredMerge();
    // The merge error box and a fresh part name.
    void MergeFailed(int32_t number, const std::string& description, const std::string& src);
    void MergeFailed(const automation::AutomationError& error, const std::string& src);
    // Downloads a PDFReport attachment into the part file; false (after the
    // attachment error box) when the transfer failed or the answer is no PDF.
    bool ReceiveAttachment(PageReader& reader, const std::string& url);
    // After the one join of the held files failed: appends them to the main
    // file one at a time, each failure reported with the merge error box.
    void AppendOneByOne(const std::vector<std::string>& held);
    // Opens a fresh part in the writer (the renderer's and MakePDF's step).
    void OpenPdfPart();
    // Closes the open part and appends it to the main file, or drops it
    // when nothing was added to it.
    void ClosePdfPart();
    // What a PDF run keeps, judged by what reached the writer since a point
    // of the run (pdf_writer_watch.h), never by command words:
    // the open part is kept when anything was added to it since it opened
    // (a drawing, or a report page ended in it);
    bool PdfPartHasContent() const;
    // the page just drawn is in the PDF as its attachment alone when it held
    // a PDFReport line and nothing was added after that line (Font and Color
    // lines add nothing). Every other page is a page of the PDF, as on paper,
    // drawn or blank.
    bool PdfPageIsAttachmentOnly() const;
    // True when path names a file directly inside the PDF work folder.
    bool IsInPdfWorkFolder(const std::string& path);

    // The command document.
    std::shared_ptr<PageReader> m_pageReader;

    ObjectSafety m_objectSafety;

    // Target and scale.
    int16_t m_isPrinting = 0;
    int16_t m_isMakingPDF = 0;
    int16_t m_currentPage = 0;
    int16_t m_xResolution = 0;
    int16_t m_yResolution = 0;

    // Image cache: entry i pairs a URL with the temporary file of its download.
    std::array<std::string, kImageCacheSize + 1> m_imageURLs;
    std::array<std::string, kImageCacheSize + 1> m_imageFiles;
    // The cached files a print run has decoded, cleared with the cache: a
    // logo on every page is decoded once and stored once in the job.
    std::shared_ptr<imageprinter::PrintedPictures> m_printedPictures;

    std::string m_httpUserAgent;
    // The folder of a report read from a local file; empty otherwise.
    std::filesystem::path m_reportFolder;
    // The folder a host named for the lines it hands over (SetReportFolder).
    std::filesystem::path m_hostLinesFolder;
    int16_t m_debug = 0;
    int16_t m_completedPrinting = 0;

    // The screen surface's objects at start-up, put back at shut-down.
    gdi::Handle m_savedFont;
    gdi::Handle m_savedPen;
    gdi::Handle m_savedBrush;
    gdi::Handle m_savedPalette;

    // PDF output.
    std::string m_pdfPartFile;
    int16_t m_pdfPartNumber = 0;
    std::string m_pdfMainFile;
    std::string m_pdfMergeFile;
    int16_t m_pdfPartPending = 0;
    int16_t m_loadedAsPDF = 0;
    // Merges of a run wait here (already checked) until the run ends, so a
    // report with many attachments rewrites the main file once.
    bool m_pdfDeferMerges = false;
    std::string m_pdfFolder;
    std::vector<std::string> m_pdfDeferred;
    // The writer's count of additions when the open part was opened, and
    // when the page being drawn last met a PDFReport line (none yet: empty).
    uint64_t m_pdfPartStart = 0;
    std::optional<uint64_t> m_pdfPageAttachment;
    // The document information the writer is given, and whether the main
    // file still holds it (one part of this control's, nothing joined).
    std::string m_pdfTitle;
    std::string m_pdfAuthor;
    bool m_pdfInfoIntact = false;
    // What the progress bar shows now, so an unchanged picture is not redrawn.
    int32_t m_progressDrawnWidth = -2;
    std::string m_progressDrawnText;

    std::string m_commandWord;

    ReportFailure m_lastFailure;
    int64_t m_failureCount = 0;
    // The 0-based line being drawn; -1 outside DrawPage.
    int32_t m_drawingLine = -1;
    int32_t m_callDepth = 0;
    std::vector<int32_t> m_pageSelection;
    std::string m_printTitle;
    std::vector<std::string> m_printOptions;

    int32_t m_progressMax = 0;
    int32_t m_progressMin = 0;
    int32_t m_progressValue = 0;
    int32_t m_isFission = 0;

    // The printer's device context during a print run.
    std::shared_ptr<gdi::DeviceContext> m_printerDC;

    // Controls on the control, in their fixed order.
    std::unique_ptr<forms::PictureBox> offScreenPicture;
    std::unique_ptr<forms::PictureBox> ScreenDisplay;
    std::unique_ptr<forms::PictureBox> progressMeter;
    std::shared_ptr<automation::Dispatch> bc;   // the 2D barcode control
    std::shared_ptr<automation::Dispatch> pdf;  // the PDF writer
    // Every call of the PDF writer goes through here (Writer()).
    PdfWriterWatch m_pdfWatch{pdf};
};

}  // namespace tessera
