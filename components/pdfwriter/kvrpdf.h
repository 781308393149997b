#pragma once
// KVRPDF, the PDF writer: pages of the TESSERA_PDF_PAPER sheet (US Letter
// unless chosen; `tessera pdf --paper` sets it) drawn with cairo, positions
// and sizes in inches from the page's top-left corner, fonts embedded. Callers
// reach it late bound, by dispatch identifier.
//
// Beyond the original operations (1 to 12, 14):
//   15 GetPageDC: the current page lent as a device context (below).
//   16 WriteAlignedText(text, x, y, alignment): WriteText with a text
//      alignment as a device context's SetTextAlign takes it (TA_LEFT 0,
//      TA_RIGHT 2, TA_CENTER 6; TA_TOP 0, TA_BOTTOM 8, TA_BASELINE 24), the
//      text measured in the selected face and size, so the text lands where
//      a printer puts it. TA_UPDATECP (1) has no current position here and
//      is ignored. WriteText is WriteAlignedText with 8 (TA_BOTTOM).
//   17 SetDocumentInfo(title, author): the title and author of every file
//      opened after it (empty ones are left out), written with the file, so
//      a finished file needs no second pass to carry them. Text that is not
//      UTF-8 is read in the ANSI code page.
// Line widths (DrawLine, DrawRectangle, DrawRoundRectangle) are points, as
// for the writer's first callers (1 is a thin line); strokes have round ends
// and joins, as a printer's pen.
// A page begun by NewPage on which nothing was drawn is not written when
// the document is closed (a closed document always keeps its first page).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/pdfwriter/glyph_layout.h"
#include "platform/automation/dispatch.h"

struct _cairo;
struct _cairo_surface;
struct _cairo_font_face;

namespace kvrpdf {

class PageDeviceContext;
class PlacedPictures;

inline constexpr const char* kProgId = "KVRPDFLib.KVRPDF";
inline constexpr const char* kClassId = "{6C1F3A52-8E4B-4D2A-9F0E-7B5C2D1A4E93}";

class KVRPDF : public automation::DispatchObject {
public:
    enum DispatchId : automation::DispId {
        kOpenDocument = 1,
        kCloseDocument = 2,
        kWriteText = 3,
        kSelectFont = 4,
        kSelectColor = 5,
        kFillRectangle = 6,
        kFillRoundRectangle = 7,
        kPlaceImage = 8,
        kDrawLine = 9,
        kDrawRectangle = 10,
        kDrawRoundRectangle = 11,
        kNewPage = 12,
        kGetTempFolder = 14,
        kGetPageDC = 15,
        kWriteAlignedText = 16,
        kSetDocumentInfo = 17,
    };

    KVRPDF();
    ~KVRPDF() override;
    KVRPDF(const KVRPDF&) = delete;
    KVRPDF& operator=(const KVRPDF&) = delete;

    // Begins a file at path, finishing one still open. A file error
    // (platform/files/file_error.h) when it cannot be made.
    void OpenDocument(const std::string& path);
    // Finishes the open file; nothing when none is open. A file error naming
    // the file and the system's reason when a write failed (NewPage fails so
    // as soon as its page could not be written), 75 when cairo could not
    // make the file; the cut file is removed either way.
    void CloseDocument();
    // Drawing needs an open document (5 otherwise). Colour components above
    // 255 count as 255, below 0 as 0. Widths are in points; below a quarter
    // point a line is drawn a quarter point wide.
    void WriteText(const std::string& text, double x, double y);
    // The text with its reference point at (x, y) as alignment places it
    // (the flags of the header comment); turned text is aligned along its
    // own base line.
    void WriteAlignedText(const std::string& text, double x, double y, int16_t alignment);
    // Sizes outside -32768 to 32767 points fail with 5 and change nothing.
    void SelectFont(const std::string& face, int16_t bold, int32_t size, float angle);
    void SelectColor(int16_t red, int16_t green, int16_t blue);
    void FillRectangle(float x, float y, float width, float height, int16_t red, int16_t green, int16_t blue);
    void FillRoundRectangle(float x, float y, float width, float height, float radiusX, float radiusY, int16_t red,
                            int16_t green, int16_t blue);
    void PlaceImage(const std::string& url, float x, float y, float width, float height);
    void DrawLine(float x1, float y1, float x2, float y2, int16_t red, int16_t green, int16_t blue, float lineWidth);
    void DrawRectangle(float x, float y, float width, float height, int16_t red, int16_t green, int16_t blue,
                       float lineWidth);
    void DrawRoundRectangle(float x, float y, float width, float height, float radiusX, float radiusY, int16_t red,
                            int16_t green, int16_t blue, float lineWidth);
    void NewPage();
    void SetDocumentInfo(const std::string& title, const std::string& author);
    // This process's private folder for temporary files, ending with "/".
    std::string GetTempFolder();
    // The current page as a device context (page_device_context.h): its
    // handle, valid until the document is finished, with the current font
    // and colour selected. 5 without a document.
    int32_t GetPageDC();

    bool IsOpen() const { return m_cr != nullptr; }

private:
    void BuildDispatchTable();
    _cairo* Page();  // the open page; 5 without a document
    void Finish();
    void RoundRectPath(double x, double y, double w, double h, double rx, double ry);
    void Stroke(int16_t red, int16_t green, int16_t blue, float lineWidth);

    _cairo_surface* m_surface = nullptr;
    _cairo* m_cr = nullptr;
    std::string m_path;
    // The open document's sheet, inches.
    double m_pageWidth = 8.5;
    double m_pageHeight = 11;
    std::string m_title;
    std::string m_author;
    std::string m_face = "Arial";
    bool m_bold = false;
    double m_size = 10;   // points: the character cell's height
    double m_angle = 0;   // degrees, counter-clockwise
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    std::unique_ptr<PageDeviceContext> m_pageDC;
    // The pictures placed in the open document (kvrpdf_image.cpp).
    std::unique_ptr<PlacedPictures> m_pictures;

    // The text path: the selected face resolved once per change, glyphs laid
    // out by this writer, and the font last set on the page's context.
    void ResolveSelectedFace();
    void SetSource(int red, int green, int blue);
    int32_t m_source = -1;  // the page's source colour, packed; -1 unknown
    std::string m_resolvedName;
    bool m_resolvedBold = false;
    _cairo_font_face* m_resolvedFace = nullptr;  // referenced
    double m_resolvedAscent = 0.8;
    double m_resolvedDescent = 0.2;
    _cairo_font_face* m_appliedFace = nullptr;
    double m_appliedSize = 0;
    GlyphLayout m_layout;
    std::vector<PlacedGlyph> m_placed;
};

// A new writer, for in-process callers that do not go through the class registry.
std::shared_ptr<automation::Dispatch> CreateWriter();

}  // namespace kvrpdf
