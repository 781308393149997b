/*
 * Draws the RoundRect and FillRoundRect commands on the targets that are on, asking writer,
 * screen, then printer. ReadRoundFigure reads the six geometry fields, the colour and the optional
 * line width once. It scales inches into device pixels with the control's resolutions and lifts
 * the top by kUpwardShift, while WriterGeometry gives the writer unscaled inches with the same
 * lift. The screen gets edge lines or filled boxes plus four corner arcs or discs. The printer
 * traces one outline with TraceOutline, stroked for the outline and filled for the filled form.
 * Both handlers read the figure before touching any target, so a bad field fails before anything
 * is drawn.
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

// Screen arcs, radians: each corner runs a little past its quarter, so that
// neighbouring arcs and lines meet.
constexpr float kTopLeftStart = 1.5865042900628439f;   // 0.505 pi
constexpr float kTopLeftEnd = 3.2986722862692797f;     // 1.05 pi
constexpr float kBottomLeftStart = 3.1415927f;         // pi
constexpr float kBottomRightStart = 4.728096943652633f;  // 1.505 pi
// The bottom-right arc ends at a full turn, where the top-right arc, starting at zero, takes over.
constexpr float kFullTurn = 6.28318530717958f;

// f keeps the fields in inches as read; x, y, w, h, r and t are device pixels for position, size,
// corner radius and pen thickness.
struct RoundFigure {
    double f[7];  // fields 1 to 6 (index 0 unused)
    int16_t red, green, blue;
    bool hasWidth;
    double width;
    int32_t x, y, w, h, r, t;
    gdi::ColorRef Color() const { return gdi::Rgb(red, green, blue); }
};

RoundFigure ReadRoundFigure(const render::LineValues& line, double rx, double ry) {
    RoundFigure g{};
    const char* geometry[] = {"x", "y", "width", "height", "rx", "ry"};
    for (int i = 1; i <= 6; ++i) g.f[i] = line.Real(geometry[i - 1]);
    g.red = line.Whole("red");
    g.green = line.Whole("green");
    g.blue = line.Whole("blue");
    // Index 0 is the command word, so a 0 here means the command's entry has no line width field,
    // and Has is not asked about it.
    g.hasWidth = line.Command().IndexOf("line width") != 0 && line.Has("line width");
    g.width = g.hasWidth ? line.Real("line width") : 0.0;
    g.x = RoundToInt32(g.f[1] * rx);
    // Example: y of 2 inches at 96 pixels per inch gives round(2 * 96 - kUpwardShift * 96).
    g.y = RoundToInt32(g.f[2] * ry - kUpwardShift * ry);
    g.w = RoundToInt32(g.f[3] * rx);
    g.h = RoundToInt32(g.f[4] * ry);
    g.r = RoundToInt32(g.f[5] * rx);
    RoundToInt32(g.f[6] * ry);  // only checked: screen and printer draw circular corners
    // The width follows the horizontal scale here.
    g.t = g.hasWidth ? RoundToInt32(g.width * rx) : 1;
    return g;
}

// The writer's geometry, its top shifted like the screen's and the printer's.
std::vector<Variant> WriterGeometry(const RoundFigure& g) {
    std::vector<Variant> args;
    // Field 2 is y; the writer works in inches, so only the lift is applied, not the resolution.
    for (int i = 1; i <= 6; ++i) args.emplace_back(ToSingle(i == 2 ? g.f[i] - kUpwardShift : g.f[i]));
    args.emplace_back(g.red);
    args.emplace_back(g.green);
    args.emplace_back(g.blue);
    return args;
}

// The outline on a printer context, counter-clockwise from the top edge's left end.
void TraceOutline(gdi::DeviceContext& dc, const RoundFigure& g) {
    const int32_t right = Add(g.x, g.w);
    const int32_t bottom = Add(g.y, g.h);
    const int32_t left = g.x;
    const int32_t top = g.y;
    // A negative radius makes no arc; the lines still run.
    const uint32_t radius = g.r < 0 ? 0xffffffffu : static_cast<uint32_t>(g.r);
    // Each corner's centre lies r in from both edges. The arcs start at 90, 180, 270 and 0 degrees
    // and each sweeps 90, so together with the lines between them the walk goes round and ends at
    // the top edge's left end.
    dc.AngleArc(Add(left, g.r), Add(top, g.r), radius, 90, 90);
    dc.LineTo(left, Sub(bottom, g.r));
    dc.AngleArc(Add(left, g.r), Sub(bottom, g.r), radius, 180, 90);
    dc.LineTo(Sub(right, g.r), bottom);
    dc.AngleArc(Sub(right, g.r), Sub(bottom, g.r), radius, 270, 90);
    dc.LineTo(right, Add(top, g.r));
    dc.AngleArc(Sub(right, g.r), Add(top, g.r), radius, 0, 90);
    dc.LineTo(Add(left, g.r), top);
}

}  // namespace

void TesseraCtrl::RoundRect(render::LineValues& line) {
    const RoundFigure g = ReadRoundFigure(line, m_xResolution, m_yResolution);
    const gdi::ColorRef c = g.Color();

    const render::Targets on = Targets();
    if (on.Writer()) {
        std::vector<Variant> args = WriterGeometry(g);
        args.push_back(render::WriterLineWidth(g.hasWidth, g.width));
        // Only the outline passes a line width, as the tenth argument after the geometry and
        // colour.
        Writer().Invoke(kvrpdf::KVRPDF::kDrawRoundRectangle, args);
    }
    if (on.Screen()) {
        forms::PictureBox& s = *ScreenDisplay;
        auto f = [](int32_t v) { return static_cast<float>(v); };
        // The screen's strokes take the same pixel thickness as the printer's pen; the width goes
        // back to 1 afterwards.
        s.SetLineWidth(render::ToLineWidth(g.t));
        const int32_t right = Add(g.x, g.w);
        const int32_t bottom = Add(g.y, g.h);
        // Each edge stops r short of its corners, where the arcs take over.
        s.DrawLine(f(Add(g.x, g.r)), f(g.y), f(Sub(right, g.r)), f(g.y), c);
        s.DrawLine(f(Add(g.x, g.r)), f(bottom), f(Sub(right, g.r)), f(bottom), c);
        s.DrawLine(f(g.x), f(Add(g.y, g.r)), f(g.x), f(Sub(bottom, g.r)), c);
        s.DrawLine(f(right), f(Add(g.y, g.r)), f(right), f(Sub(bottom, g.r)), c);
        const float radius = f(g.r);
        s.DrawArc(f(Add(g.x, g.r)), f(Add(g.y, g.r)), radius, c, kTopLeftStart, kTopLeftEnd);
        s.DrawArc(f(Sub(right, g.r)), f(Add(g.y, g.r)), radius, c, 0.0f, kTopLeftStart);
        s.DrawArc(f(Add(g.x, g.r)), f(Sub(bottom, g.r)), radius, c, kBottomLeftStart, kBottomRightStart);
        s.DrawArc(f(Sub(right, g.r)), f(Sub(bottom, g.r)), radius, c, kBottomRightStart, kFullTurn);
        s.SetLineWidth(1);
    }
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        gdi::ScopedSelection pen(dc, {gdi::CreatePen(gdi::kPenSolid, g.t, c)});
        // The current point is put at the top edge's left end, where TraceOutline's walk starts.
        dc.MoveTo(Add(g.x, g.r), g.y);
        TraceOutline(dc, g);
    }
}

void TesseraCtrl::FillRoundRect(render::LineValues& line) {
    const RoundFigure g = ReadRoundFigure(line, m_xResolution, m_yResolution);
    const gdi::ColorRef c = g.Color();

    const render::Targets on = Targets();
    if (on.Writer()) {
        std::vector<Variant> args = WriterGeometry(g);
        Writer().Invoke(kvrpdf::KVRPDF::kFillRoundRectangle, args);
    }
    if (on.Screen()) {
        forms::PictureBox& s = *ScreenDisplay;
        auto f = [](int32_t v) { return static_cast<float>(v); };
        // The fill colour belongs to the screen and is kept by later commands, so it is put back
        // both after drawing and when a step throws.
        const gdi::ColorRef keptFill = s.FillColor();
        s.SetFillColor(c);
        s.SetFillStyle(forms::PictureBox::FillStyle::Solid);
        try {
            const int32_t right = Add(g.x, g.w);
            const int32_t bottom = Add(g.y, g.h);
            // A full-height middle box, two side strips between the corner centres and four discs
            // at those centres together cover the rounded shape.
            s.FillBox(f(Add(g.x, g.r)), f(g.y), f(Sub(right, g.r)), f(bottom), c);
            s.FillBox(f(g.x), f(Add(g.y, g.r)), f(Add(g.x, g.r)), f(Sub(bottom, g.r)), c);
            s.FillBox(f(Sub(right, g.r)), f(Add(g.y, g.r)), f(right), f(Sub(bottom, g.r)), c);
            const float radius = f(g.r);
            s.DrawDisc(f(Add(g.x, g.r)), f(Add(g.y, g.r)), radius, c);
            s.DrawDisc(f(Sub(right, g.r)), f(Add(g.y, g.r)), radius, c);
            s.DrawDisc(f(Add(g.x, g.r)), f(Sub(bottom, g.r)), radius, c);
            s.DrawDisc(f(Sub(right, g.r)), f(Sub(bottom, g.r)), radius, c);
        } catch (...) {
            s.SetFillColor(keptFill);
            throw;
        }
        s.SetFillColor(keptFill);
    }
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        // The pen and the brush both take the figure's colour and stay selected for the whole path
        // and fill below.
        gdi::ScopedSelection penAndBrush(dc, {gdi::CreatePen(gdi::kPenSolid, 0, c), gdi::CreateSolidBrush(c)});
        try {
            dc.MoveTo(Add(g.x, g.r), g.y);
            // The outline is bracketed as one path and filled at once; the MoveTo before it makes
            // the path start at the top edge.
            dc.BeginPath();
            TraceOutline(dc, g);
            dc.EndPath();
            dc.FillPath();
        } catch (...) {
            dc.EndPath();  // closes a bracket left open; harmless otherwise
            throw;
        }
    }
}

}  // namespace tessera
