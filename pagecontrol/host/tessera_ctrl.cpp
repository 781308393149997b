#include "pagecontrol/host/tessera_ctrl.h"

#include "components/pdf417/anx417.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/frm_transfer_control.h"
#include "pagecontrol/document/page_reader.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/automation/create_object.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"

namespace tessera {
namespace {

constexpr int32_t kLetterWidthTwips = 12240;
constexpr int32_t kLetterHeightTwips = 15840;
// The progress bar: one line of text over a bar, 4 by 0.5 inches.
constexpr int32_t kProgressWidthTwips = 5760;
constexpr int32_t kProgressHeightTwips = 720;

}  // namespace

TesseraCtrl::TesseraCtrl()
    : offScreenPicture(std::make_unique<forms::PictureBox>()),
      ScreenDisplay(std::make_unique<forms::PictureBox>()),
      progressMeter(std::make_unique<forms::PictureBox>()) {
    CreateComponents();

    m_debug = 0;
    m_httpUserAgent = kDefaultUserAgent;
    m_isFission = 0;

    forms::SetApplicationTitle("Corvane Online");

    ScreenDisplay->SetScaleModePixels();
    ScreenDisplay->SetSizeTwips(kLetterWidthTwips, kLetterHeightTwips);
    // Picture boxes take memory only when drawn on; the bar needs little.
    progressMeter->SetSizeTwips(kProgressWidthTwips, kProgressHeightTwips);

    ReadScreenResolution();
    gdi::DeviceContext& dc = ScreenDisplay->DeviceContext();

    m_pageReader = std::make_shared<PageReader>();
    m_pageReader->SetMDebug(automation::NumberToText(static_cast<int32_t>(m_debug)));

    m_savedFont = dc.GetCurrentObject(gdi::ObjectKind::Font);
    m_savedBrush = dc.GetCurrentObject(gdi::ObjectKind::Brush);
    m_savedPen = dc.GetCurrentObject(gdi::ObjectKind::Pen);
    m_savedPalette = dc.GetCurrentObject(gdi::ObjectKind::Palette);

    DeclareInterface();
    DeclarePdfInterface();
    progressMeter->SetVisible(false);  // until a PDF run places it
}

void TesseraCtrl::CreateComponents() {
    // The writer is an outside component found through the class registry.
    // Without it the control still shows and prints; making a PDF then fails.
    try {
        pdf = automation::CreateObject(kvrpdf::kProgId);
    } catch (const automation::AutomationError&) {
        pdf = nullptr;
    }
    // So is the 2D barcode control; without it a 2D line fails with 429.
    try {
        bc = automation::CreateObject(anx417::kProgId);
    } catch (const automation::AutomationError&) {
        bc = nullptr;
    }
}

void TesseraCtrl::ResetDrawingState() {
    // New components start from their own defaults, as a new control's do.
    CreateComponents();
    PutBackScreenObjects();
    ScreenDisplay->ResetDrawingProperties();
    progressMeter->SetVisible(false);
    m_isPrinting = 0;
    m_isMakingPDF = 0;
    m_currentPage = 0;
    m_pageSelection.clear();
    ClearImageCache();
    ForgetFailure();
}

void TesseraCtrl::PutBackScreenObjects() {
    // The screen surface's own objects go back; what the commands left in
    // their place is deleted.
    gdi::DeviceContext& dc = ScreenDisplay->DeviceContext();
    for (gdi::Handle saved : {m_savedFont, m_savedBrush, m_savedPen}) gdi::Replace(dc, saved);
}

void TesseraCtrl::ReadScreenResolution() {
    const gdi::DeviceContext& dc = ScreenDisplay->DeviceContext();
    m_xResolution = static_cast<int16_t>(dc.GetDeviceCaps(gdi::kLogPixelsX));
    m_yResolution = static_cast<int16_t>(dc.GetDeviceCaps(gdi::kLogPixelsY));
}

void TesseraCtrl::SetScreenDpi(int dpi, bool drawCurrentPage) {
    // The last page's failure is not this call's: a refused resolution
    // fails on its own account.
    ForgetFailure();
    ScreenDisplay->SetDpi(dpi);
    ReadScreenResolution();
    if (drawCurrentPage && m_currentPage >= 1 && m_currentPage <= NumberOfPages()) DrawPage(m_currentPage);
    ScreenDisplay->Refresh();
}

automation::Dispatch& TesseraCtrl::Writer() {
    if (!pdf) throw automation::AutomationError::CantCreateObject();
    return m_pdfWatch;
}

TesseraCtrl::~TesseraCtrl() {
    // The shared transfer form goes with its utility control; the next
    // user loads a new one.
    frmTransferControl::UnloadDefault();
    PutBackScreenObjects();
    m_pageReader.reset();
    // Pictures of a page that ended early are still cached; they go with the control.
    try {
        ClearImageCache();
    } catch (const automation::AutomationError&) {
    }
}

}  // namespace tessera
