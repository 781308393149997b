/*
 * Reads a CUPS queue's default settings into a DevMode. Open connects to the named destination and
 * keeps the connection for the printer's lifetime. DefaultDevMode then asks that connection for
 * copies, resolution and media, each through a helper that only accepts values within the limits
 * above. When the queue offers nothing believable, the configured DPI or the DevMode's own
 * defaults stay in place.
 */
#include "platform/printing/printer.h"

#include <cstdlib>

#include "platform/printing/cups_destination.h"
#include "platform/printing/cups_library.h"
#include "platform/settings/settings.h"

namespace printing {
namespace {

// What a queue may announce and still be believed: beyond these the
// announcement is ignored for the fallback.
constexpr int kHighestDpi = 9600;
constexpr double kLargestPageInches = 200;
constexpr int kMostCopies = 9999;

// 2540 hundredths of a millimetre make an inch, so 21590 (the Letter width) gives 8.5.
double HundredthsMmToInches(int v) { return v / 2540.0; }

bool PlausiblePage(double w, double h) { return w >= 1 && h >= 1 && w <= kLargestPageInches && h <= kLargestPageInches; }

// The queue's default media: its media database when it has one, else the
// name of its default media read as a standard size name.
bool DefaultPage(const detail::CupsDestination& d, double& width, double& height) {
    cups_size_t size{};
    // A nonzero result means success. A size that fails the plausibility check falls through to
    // the name lookup rather than failing outright.
    if (Cups().cupsGetDestMediaDefault(d.Http(), d.Dest(), d.Info(), 0, &size) != 0) {
        width = HundredthsMmToInches(size.width);
        height = HundredthsMmToInches(size.length);
        if (PlausiblePage(width, height)) return true;
    }
    // The destination's own saved options are checked before the default the printer announces.
    const char* name = Cups().cupsGetOption("media", d.Dest()->num_options, d.Dest()->options);
    if (name == nullptr) {
        ipp_attribute_t* attr = Cups().cupsFindDestDefault(d.Http(), d.Dest(), d.Info(), "media");
        if (attr != nullptr) name = Cups().ippGetString(attr, 0, nullptr);
    }
    if (name == nullptr) return false;
    // The name is read as a PWG self-describing name, then as a legacy name, then as a PPD name.
    pwg_media_t* media = Cups().pwgMediaForPWG(name);
    if (media == nullptr) media = Cups().pwgMediaForLegacy(name);
    if (media == nullptr) media = Cups().pwgMediaForPPD(name);
    if (media == nullptr) return false;
    width = HundredthsMmToInches(media->width);
    height = HundredthsMmToInches(media->length);
    return PlausiblePage(width, height);
}

bool DefaultResolution(const detail::CupsDestination& d, int& dpiX, int& dpiY) {
    ipp_attribute_t* attr = Cups().cupsFindDestDefault(d.Http(), d.Dest(), d.Info(), "printer-resolution");
    if (attr == nullptr || Cups().ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return false;
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int x = Cups().ippGetResolution(attr, 0, &y, &units);
    if (units == IPP_RES_PER_CM) {
        // Per-centimetre values are rounded to per-inch: 118 dots per cm gives 299.72 + 0.5, which
        // truncates to 300.
        x = static_cast<int>(x * 2.54 + 0.5);
        y = static_cast<int>(y * 2.54 + 0.5);
    }
    // On rejection dpiX and dpiY are left unchanged, so the caller's fallback survives.
    if (x < 1 || y < 1 || x > kHighestDpi || y > kHighestDpi) return false;
    dpiX = x;
    dpiY = y;
    return true;
}

int DefaultCopies(const detail::CupsDestination& d) {
    const char* option = Cups().cupsGetOption("copies", d.Dest()->num_options, d.Dest()->options);
    int copies = 0;
    if (option != nullptr) {
        char* end = nullptr;
        long v = std::strtol(option, &end, 10);
        // Trailing text leaves copies at 0. The clamp keeps huge values from overflowing int while
        // still failing the range test: "20000" becomes 10000, then 1.
        if (*end == '\0') copies = static_cast<int>(std::min<long>(std::max<long>(v, 0), kMostCopies + 1));
    } else if (ipp_attribute_t* attr = Cups().cupsFindDestDefault(d.Http(), d.Dest(), d.Info(), "copies");
               attr != nullptr && Cups().ippGetValueTag(attr) == IPP_TAG_INTEGER) {
        copies = Cups().ippGetInteger(attr, 0);
    }
    return copies >= 1 && copies <= kMostCopies ? copies : 1;
}

}  // namespace

std::unique_ptr<Printer> Printer::Open(const std::string& name) {
    auto destination = detail::CupsDestination::Connect(name);
    if (!destination) return nullptr;
    std::unique_ptr<Printer> printer(new Printer);
    printer->m_name = name;
    printer->m_destination = std::move(destination);
    return printer;
}

Printer::~Printer() = default;

DevMode Printer::DefaultDevMode() const {
    DevMode mode;
    const detail::CupsDestination& d = *m_destination;
    // DefaultCopies returns 1 to 9999, which fits int16_t.
    mode.copies = static_cast<int16_t>(DefaultCopies(d));
    const int fallback = settings::Current().printerDpi;
    mode.dpiX = mode.dpiY = fallback;
    DefaultResolution(d, mode.dpiX, mode.dpiY);
    double w = 0;
    double h = 0;
    // DefaultPage writes its outputs even when it rejects them, so locals keep the Letter default
    // intact on failure.
    if (DefaultPage(d, w, h)) {
        mode.pageWidthInches = w;
        mode.pageHeightInches = h;
    }
    return mode;
}

}  // namespace printing
