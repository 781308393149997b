// The progress bar progressMeter: a filled part, an empty part and the
// percentage in the middle, redrawn on every SetCurrentValue. The host hears
// of every step as well (the command-line host draws it in the terminal).

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/progress.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"
#include "platform/settings/settings.h"

namespace tessera {
namespace {

constexpr gdi::ColorRef kFilled = 0xff0000;  // blue
constexpr gdi::ColorRef kText = 0x0000ff;    // red
constexpr int32_t kTextHeight = 16;
constexpr int32_t kBarWidthTwips = 4 * 1440 + 720;  // 4.5 inches
constexpr int32_t kBarHeightTwips = 432;            // 0.3 inch

// The percentage as the regional format writes it, cut at the decimal
// separator (whatever character the regional settings use for it).
std::string PercentText(double fraction) {
    std::string text = automation::NumberToText(fraction * 100);
    const size_t cut = text.find(settings::Current().decimalSeparator);
    if (cut != std::string::npos) text.resize(cut);
    return text + "%";
}

}  // namespace

void TesseraCtrl::SetMaxValue(int32_t val) { m_progressMax = val; }

void TesseraCtrl::SetMinValue(int32_t val) { m_progressMin = val; }

void TesseraCtrl::SetCurrentValue(int32_t val) {
    const int64_t span = static_cast<int64_t>(m_progressMax) - m_progressMin;
    if (span < INT32_MIN || span > INT32_MAX) throw automation::AutomationError::Overflow();
    if (span == 0) return;
    m_progressValue = val;
    // The share of the range covered: measured from the minimum.
    const double fraction = (static_cast<double>(val) - m_progressMin) / static_cast<double>(span);
    const std::string text = PercentText(fraction);

    forms::PictureBox& bar = *progressMeter;
    const int keptWidth = bar.WidthPixels();
    const int keptHeight = bar.HeightPixels();
    bar.SetSizeTwips(kBarWidthTwips, kBarHeightTwips);
    const bool resized = keptWidth != bar.WidthPixels() || keptHeight != bar.HeightPixels();
    const double width = bar.WidthPixels();
    const double height = bar.HeightPixels();
    const int32_t h = automation::RoundToInt32(height);
    // Far outside the range the bar is simply full or empty.
    const double filled = std::clamp(width * fraction, -1.0, width + 1);
    const int32_t w = automation::RoundToInt32(filled);

    // The same picture again is not drawn again (a long run repaints a
    // pixel column only every few pages); the host still hears of the step.
    const bool same = !resized && w == m_progressDrawnWidth && text == m_progressDrawnText;
    if (same) {
        forms::ReportProgress({val, m_progressMin, m_progressMax, text});
        return;
    }
    m_progressDrawnWidth = w;
    m_progressDrawnText = text;

    if (w >= 0) bar.FillBox(0, 0, static_cast<float>(w), static_cast<float>(h), kFilled);
    if (w + 1 <= width) bar.FillBox(static_cast<float>(w + 1), 0, static_cast<float>(width), static_cast<float>(h), bar.BackColor());

    gdi::DeviceContext& dc = bar.DeviceContext();
    gdi::LogFont font;
    font.height = kTextHeight;
    font.faceName = "Arial";
    std::optional<gdi::ScopedSelection> percentFont;
    if (gdi::Handle created = gdi::CreateFontIndirect(font)) percentFont.emplace(dc, std::initializer_list<gdi::Handle>{created});
    const gdi::ColorRef keptColor = dc.SetTextColor(kText);
    dc.SetBkMode(gdi::kTransparent);
    dc.SetTextAlign(gdi::kTaLeft | gdi::kTaTop);
    const gdi::Size extent = dc.GetTextExtent(text);
    const float x = static_cast<float>(width) / 2 - static_cast<float>(extent.cx) / 2;
    const float y = static_cast<float>(height) / 2 - static_cast<float>(extent.cy) / 2;
    dc.TextOut(automation::RoundToInt32(x), automation::RoundToInt32(y), text);
    dc.SetTextColor(keptColor);
    percentFont.reset();
    bar.Refresh();

    forms::ReportProgress({val, m_progressMin, m_progressMax, text});
}

}  // namespace tessera
