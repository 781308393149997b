/*
 * Gives tests reach into a TesseraCtrl's private drawing state, and adds helpers that load report
 * lines, find drawn ink, compare pictures and record writer calls. TesseraCtrlTestAccess hands out
 * references, so a test can set printer, PDF and resolution fields before it calls DrawPage. A
 * RecordingWriter installed through Pdf collects the control's writer calls in its calls vector.
 */
#pragma once
// Test access to the page control's drawing state, and helpers to feed it a
// report and look at what it drew.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/document/page_reader.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/forms/picture_box.h"
#include "tests/support/error_of.h"

namespace tessera {

class TesseraCtrlTestAccess {
public:
    // Most accessors return references, so assigning through them changes the control. SavedFont
    // returns a copy of the handle. ImageURL and ImageFile use at(), so a bad index throws
    // std::out_of_range.
    static PageReader& Reader(TesseraCtrl& c) { return *c.m_pageReader; }
    static int16_t& IsPrinting(TesseraCtrl& c) { return c.m_isPrinting; }
    static int16_t& IsMakingPDF(TesseraCtrl& c) { return c.m_isMakingPDF; }
    static int16_t& CurrentPage(TesseraCtrl& c) { return c.m_currentPage; }
    static int16_t& XResolution(TesseraCtrl& c) { return c.m_xResolution; }
    static int16_t& YResolution(TesseraCtrl& c) { return c.m_yResolution; }
    static int16_t& PdfPartPending(TesseraCtrl& c) { return c.m_pdfPartPending; }
    static std::string& PdfPartFile(TesseraCtrl& c) { return c.m_pdfPartFile; }
    static int16_t& PdfPartNumber(TesseraCtrl& c) { return c.m_pdfPartNumber; }
    static int32_t& IsFission(TesseraCtrl& c) { return c.m_isFission; }
    static std::string& CommandWord(TesseraCtrl& c) { return c.m_commandWord; }
    static std::string& ImageURL(TesseraCtrl& c, int i) { return c.m_imageURLs.at(i); }
    static std::string& ImageFile(TesseraCtrl& c, int i) { return c.m_imageFiles.at(i); }
    static void ClearImageCache(TesseraCtrl& c) { c.ClearImageCache(); }
    static std::shared_ptr<gdi::DeviceContext>& PrinterDC(TesseraCtrl& c) { return c.m_printerDC; }
    static std::shared_ptr<automation::Dispatch>& Pdf(TesseraCtrl& c) { return c.pdf; }
    static std::shared_ptr<automation::Dispatch>& Bc(TesseraCtrl& c) { return c.bc; }
    static int16_t& LoadedAsPDF(TesseraCtrl& c) { return c.m_loadedAsPDF; }
    static gdi::Handle SavedFont(TesseraCtrl& c) { return c.m_savedFont; }
    static std::string ProgIdOfWriter() { return "KVRPDFLib.KVRPDF"; }
};

using Access = TesseraCtrlTestAccess;

// Loads report lines (joined with CR LF) into the control's document.
inline void LoadLines(TesseraCtrl& control, const std::vector<std::string>& lines) {
    std::string text;
    // Lines are joined with CR LF between them and none after the last; an empty list loads empty
    // text. The pages are indexed only after the text is loaded.
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + lines[i];
    Access::Reader(control).LoadText(text);
    Access::Reader(control).IndexPages();
}

// The smallest box around pixels that are not the background, within a region.
struct InkBox {
    // A default box is empty because right (-1) is below left (0). Width and Height are
    // meaningless on an empty box.
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool Empty() const { return right < left; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

inline InkBox FindInk(const forms::PictureBox& picture, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1,
                      gdi::ColorRef background = 0xffffff) {
    // A negative right or bottom limit stands for the picture's last column or row.
    if (x1 < 0) x1 = picture.WidthPixels() - 1;
    if (y1 < 0) y1 = picture.HeightPixels() - 1;
    // Left and top start past the region and right and bottom start at -1, so the first ink pixel
    // sets all four. One ink pixel at (5, 7) gives the box 5, 7, 5, 7, of width 1.
    InkBox box{x1 + 1, y1 + 1, -1, -1};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (picture.GetPixel(x, y) == background) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    // With no ink, right is still -1, so a default box is returned and Empty() holds.
    if (box.right < 0) return InkBox{};
    return box;
}

}  // namespace tessera

namespace tessera {

// A writer that records every call it gets, by identifier, with the argument values and types.
class RecordingWriter : public automation::Dispatch {
public:
    struct Call {
        automation::DispId id;
        std::vector<automation::Variant> args;
    };
    // Every name maps to 0, while Invoke records whatever identifier it is given.
    automation::DispId GetIdOfName(std::string_view) const override { return 0; }
    automation::Variant Invoke(automation::DispId id, automation::Arguments args) override {
        // The arguments are copied into the record, and every call returns an empty Variant.
        calls.push_back({id, std::vector<automation::Variant>(args.begin(), args.end())});
        return {};
    }
    std::vector<Call> calls;
};

inline bool SamePixels(const forms::PictureBox& a, const forms::PictureBox& b) {
    // Pictures of different sizes are unequal at once; otherwise the first differing pixel ends
    // the scan.
    if (a.WidthPixels() != b.WidthPixels() || a.HeightPixels() != b.HeightPixels()) return false;
    for (int y = 0; y < a.HeightPixels(); ++y) {
        for (int x = 0; x < a.WidthPixels(); ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        }
    }
    return true;
}

}  // namespace tessera
