/*
 * Builds the two texts the command line shows beyond CLI11's own: the version text, with the
 * versions of the libraries it uses, and the help footer, put together from the subcommands'
 * synopses and examples and from the list of TESSERA_* settings.
 */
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
    // The number packs major * 10000 + minor * 100 + patch: 21200 / 10000 = 2, 21200 / 100 % 100 =
    // 12, 21200 % 100 = 0.
    const std::string zintVersion = std::to_string(zint / 10000) + "." + std::to_string(zint / 100 % 100) + "." +
                                    std::to_string(zint % 100);
    // LIBCURL_VERSION is a string literal, joined to its neighbours at compile time; cairo's
    // version is asked of the library at run time, while curl's and CUPS's come from the headers.
    return std::string("tessera ") + TESSERA_VERSION +
           "\n"
           "cairo " + cairo_version_string() + "\n" +
           "libcurl " LIBCURL_VERSION "\n" +
           "CUPS " + std::to_string(CUPS_VERSION_MAJOR) + "." + std::to_string(CUPS_VERSION_MINOR) + "." +
           std::to_string(CUPS_VERSION_PATCH) + "\n" +
           "qpdf " + pdfmerge::QpdfVersion() + "\n" +
           "zint " + zintVersion + "\n";
}

std::string HelpFooter(const std::vector<std::string>& synopsis, const std::vector<std::string>& examples) {
    std::string text = "Synopsis:\n";
    for (const std::string& line : synopsis) text += "  " + line + "\n";
    text +=
        "\n"
        "SOURCE is a report file, an http(s) URL, or - for standard input. pdf, render, pages and check take\n"
        "several, or --sources FILE (one a line, - for standard input); then --output is a pattern (%s the\n"
        "source's name, %n its ordinal, %04n padded) and the last line on standard error counts them\n"
        "(\"12 made, 1 failed\"; check: \"12 checked, 1 with errors\"); --jobs N spreads them over N worker\n"
        "processes (0: one a core).\n"
        "On render and pdf, -o is --output (- writes to standard output); on print, -o is --option,\n"
        "as with lp. tessera SUBCOMMAND --help shows a subcommand's options and examples.\n"
        "\n"
        "Exit status:\n"
        "  0    success (check: no error found)\n"
        "  1    a call failed, the report has errors, or an output could not be written\n"
        "       (of many sources: any of them)\n"
        "  2    usage error, or a bad TESSERA_* setting\n"
        "  130  stopped by SIGINT (143 by SIGTERM): temporary files removed, print job cancelled\n"
        "\n"
        "Settings (environment variables, default in brackets):\n";
    // Each setting takes two lines: its name with its default in brackets, then its accepted range
    // indented below.
    for (const settings::SettingInfo& s : settings::Describe()) {
        if (s.name == "TESSERA_TEST_CUPS_DIR") continue;  // the tests' own
        text += "  " + s.name + " [" + s.byDefault + "]\n      " + s.range + "\n";
    }
    text += "\nExamples:\n";
    // Examples are indented two spaces like the synopsis lines, each ending its own line.
    for (const std::string& line : examples) text += "  " + line + "\n";
    return text;
}

}  // namespace cli
