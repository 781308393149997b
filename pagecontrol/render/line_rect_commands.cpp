/*
 * Draws the Line, Rect and FillRect commands on each target that Targets() turns on. Each handler
 * reads its fields through ReadFigure. It then hands the PDF writer the field values in inches,
 * with each y moved by kUpwardShift. The screen and the printer get pixels instead, made by
 * multiplying by m_xResolution or m_yResolution and taking the same shift off y. Pixel sums go
 * through Add and Sub, and an absent line width gives a one-pixel line.
 */
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/conversions.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"

namespace tessera {
namespace {

using automation::RoundToInt32;
using automation::ToSingle;
using automation::Variant;
using render::Add;
using render::kUpwardShift;
using render::Sub;

// What Line, Rect and FillRect read from their fields.
struct Figure {
    // These keep field positions 1 to 4 as read: Line takes them as two points, while Rect and
    // FillRect take them as left, top, width and height.
    double f1, f2, f3, f4;
    int16_t red, green, blue;
    bool hasWidth;
    double width;  // field 8, inches
    gdi::ColorRef Color() const { return gdi::Rgb(red, green, blue); }
};

// The four numbers before the colour are the figure's geometry, whatever
// each word names them.
Figure ReadFigure(const render::LineValues& line) {
    Figure f{};
    f.f1 = line.Real(1);
    f.f2 = line.Real(2);
    f.f3 = line.Real(3);
    f.f4 = line.Real(4);
    f.red = line.Whole("red");
    f.green = line.Whole("green");
    f.blue = line.Whole("blue");
    // The entry's own IndexOf gives 0 when the command has no line width field, which ends the
    // test before the field is looked up. hasWidth is also false when that optional field is not
    // given.
    f.hasWidth = line.Command().IndexOf("line width") != 0 && line.Has("line width");
    f.width = f.hasWidth ? line.Real("line width") : 0.0;
    return f;
}

Variant WriterWidth(const Figure& f) { return render::WriterLineWidth(f.hasWidth, f.width); }

// A y of the writer, shifted like the screen's and the printer's.
Variant WriterY(double field) { return Variant(ToSingle(field - kUpwardShift)); }

// A rectangle's device values, all whole pixels.
struct DeviceBox {
    int32_t x, y, w, h, t;
};

DeviceBox BoxOf(const Figure& f, double rx, double ry) {
    // Example with both resolutions at 100: fields 1, 2, 3 and 0.5 with a width of 0.02 give x
    // 100, w 300, h 50 and t 2, while y is 200 less the shift times 100.
    return {RoundToInt32(f.f1 * rx), RoundToInt32(f.f2 * ry - kUpwardShift * ry), RoundToInt32(f.f3 * rx),
            RoundToInt32(f.f4 * ry), f.hasWidth ? RoundToInt32(f.width * ry) : 1};
}

}  // namespace

void TesseraCtrl::Line(render::LineValues& line) {
    const Figure f = ReadFigure(line);
    const double rx = m_xResolution;
    const double ry = m_yResolution;
    const double x1 = f.f1 * rx;
    const double y1 = f.f2 * ry - kUpwardShift * ry;
    const double x2 = f.f3 * rx;
    const double y2 = f.f4 * ry - kUpwardShift * ry;
    // The thickness scales by the vertical resolution, whatever the line's direction.
    const int32_t t = f.hasWidth ? RoundToInt32(f.width * ry) : 1;
    // Device values must fit 32 bits, whichever target draws.
    const int32_t px1 = RoundToInt32(x1), py1 = RoundToInt32(y1), px2 = RoundToInt32(x2), py2 = RoundToInt32(y2);
    const gdi::ColorRef c = f.Color();

    const render::Targets on = Targets();
    if (on.Writer()) {
        render::CallWriter(Writer(), kvrpdf::KVRPDF::kDrawLine,
                           {Variant(ToSingle(f.f1)), WriterY(f.f2), Variant(ToSingle(f.f3)), WriterY(f.f4),
                            Variant(f.red), Variant(f.green), Variant(f.blue), WriterWidth(f)});
    }
    if (on.Screen()) {
        ScreenDisplay->SetLineWidth(render::ToLineWidth(t));
        ScreenDisplay->DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                static_cast<float>(y2), c);
        // The width goes back to 1 so that later drawing sees it again, including FillRect, which
        // reads it.
        ScreenDisplay->SetLineWidth(1);
    }
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        gdi::ScopedSelection pen(dc, {gdi::CreatePen(gdi::kPenSolid, t, c)});
        dc.MoveTo(px1, py1);
        dc.LineTo(px2, py2);
    }
}

void TesseraCtrl::Rect(render::LineValues& line) {
    const Figure f = ReadFigure(line);
    const DeviceBox b = BoxOf(f, m_xResolution, m_yResolution);
    const gdi::ColorRef c = f.Color();

    const render::Targets on = Targets();
    if (on.Writer()) {
        render::CallWriter(Writer(), kvrpdf::KVRPDF::kDrawRectangle,
                           {Variant(ToSingle(f.f1)), WriterY(f.f2), Variant(ToSingle(f.f3)), Variant(ToSingle(f.f4)),
                            Variant(f.red), Variant(f.green), Variant(f.blue), WriterWidth(f)});
    }
    if (on.Screen()) {
        // Four bars of thickness T, all inside the rectangle.
        forms::PictureBox& s = *ScreenDisplay;
        auto box = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            s.FillBox(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), c);
        };
        // Example: x 100, y 100, w 200, h 100 and t 2 give a top bar 100 to 300 by 100 to 102, a
        // right bar 298 to 300, a bottom bar 198 to 200 and a left bar 100 to 102. The outline
        // stays inside the box.
        box(b.x, b.y, Add(b.x, b.w), Add(b.y, b.t));
        box(Add(b.x, b.w), b.y, Sub(Add(b.x, b.w), b.t), Add(b.y, b.h));
        box(b.x, Add(b.y, b.h), Add(b.x, b.w), Sub(Add(b.y, b.h), b.t));
        box(b.x, b.y, Add(b.x, b.t), Add(b.y, b.h));
    }
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        gdi::ScopedSelection pen(dc, {gdi::CreatePen(gdi::kPenSolid, b.t, c)});
        // The closed path ends back at the top-left corner and is drawn with a pen b.t wide.
        dc.MoveTo(b.x, b.y);
        dc.LineTo(Add(b.x, b.w), b.y);
        dc.LineTo(Add(b.x, b.w), Add(b.y, b.h));
        dc.LineTo(b.x, Add(b.y, b.h));
        dc.LineTo(b.x, b.y);
    }
}

void TesseraCtrl::FillRect(render::LineValues& line) {
    const Figure f = ReadFigure(line);
    DeviceBox b = BoxOf(f, m_xResolution, m_yResolution);
    const gdi::ColorRef c = f.Color();

    const render::Targets on = Targets();
    if (on.Writer()) {
        // The writer's fill gets no line width argument.
        render::CallWriter(Writer(), kvrpdf::KVRPDF::kFillRectangle,
                           {Variant(ToSingle(f.f1)), WriterY(f.f2), Variant(ToSingle(f.f3)), Variant(ToSingle(f.f4)),
                            Variant(f.red), Variant(f.green), Variant(f.blue)});
    }
    if (on.Screen()) {
        // The longer side loses one line width; a square stays as it is.
        int32_t w = b.w;
        int32_t h = b.h;
        const int32_t lineWidth = ScreenDisplay->LineWidth();
        // The second test sees the already shortened height. Example with line width 2: 200 by 100
        // becomes 198 by 100. 100 by 101 becomes 100 by 99, which is then wider than tall, so it
        // ends as 98 by 99.
        if (w < h) h = Sub(h, lineWidth);
        if (w > h) w = Sub(w, lineWidth);
        ScreenDisplay->FillBox(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(Add(b.x, w)),
                               static_cast<float>(Add(b.y, h)), c);
    }
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        const int32_t right = Add(b.x, b.w);
        const int32_t bottom = Add(b.y, b.h);
        // The pen and the brush share the colour, so the outline matches the fill.
        gdi::ScopedSelection penAndBrush(dc, {gdi::CreatePen(gdi::kPenSolid, 0, c), gdi::CreateSolidBrush(c)});
        dc.Rectangle(b.x, b.y, right, bottom);
    }
}

}  // namespace tessera
