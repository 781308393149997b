#include "hosts/cli/help_text.h"

#include <cairo.h>
#include <cups/cups.h>
#include <curl/curl.h>
#include <zint.h>

#include "components/pdfmerge/document_info.h"
#include "platform/settings/settings.h"

namespace cli {

std::string VersionText() {
    const int zint = ZBarcode_Version();  // 21200 for 2.12.0
    const std::string zintVersion = std::to_string(zint / 10000) + "." + std::to_string(zint / 100 % 100) + "." +
                                    std::to_string(zint % 100);
    return std::string("tessera ") + TESSERA_VERSION +
           "\n"
           "cairo " + cairo_version_string() + "\n" +
           "libcurl " + curl_version_info(CURLVERSION_NOW)->version + "\n" +
           "CUPS " + std::to_string(CUPS_VERSION_MAJOR) + "." + std::to_string(CUPS_VERSION_MINOR) + "." +
           std::to_string(CUPS_VERSION_PATCH) + "\n" +
           "qpdf " + pdfmerge::QpdfVersion() + "\n" +
           "zint " + zintVersion + "\n";
}

std::string HelpFooter() {
    std::string text =
        "SOURCE is a report file, an http(s) URL, or - for standard input.\n"
        "On render and pdf, -o is --output (- writes to standard output); on print, -o is --option,\n"
        "as with lp.\n"
        "\n"
        "Exit status:\n"
        "  0    success (check: no error found)\n"
        "  1    a call failed, the report has errors, or an output could not be written\n"
        "  2    usage error, or a bad TESSERA_* setting\n"
        "  130  stopped by SIGINT (143 by SIGTERM): temporary files removed, print job cancelled\n"
        "\n"
        "Settings (environment variables, default in brackets):\n";
    for (const settings::SettingInfo& s : settings::Describe()) {
        if (s.name == "TESSERA_TEST_CUPS_DIR") continue;  // the tests' own
        text += "  " + s.name + " [" + s.byDefault + "]\n      " + s.range + "\n";
    }
    text +=
        "\n"
        "Examples:\n"
        "  tessera render report.txt --page 2 --output page.png\n"
        "  tessera render report.txt --pages 1-3 --output page-%03d.png\n"
        "  tessera pages https://example.com/report.txt\n"
        "  gen | tessera pdf - --paper a4 --title Invoice --output invoice.pdf\n"
        "  tessera print report.txt -d office -n 2 -P 1-3,7 -o media=A4 -o sides=two-sided-long-edge\n"
        "  tessera printers --long\n"
        "  tessera check report.txt --json\n"
        "  tessera script commands.txt\n"
        "  tessera modems\n";
    return text;
}

}  // namespace cli
