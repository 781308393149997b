/*
 * Turns TESSERA_* environment variables and host-supplied text into a checked Settings object.
 * Table() holds one Entry per variable, and Number, Text, Separator, CodePage or Paper builds each
 * entry's parse-and-store function. FromEnvironment runs every entry over the environment, Set and
 * SetIn run one entry on demand, and Describe and UnknownVariableWarnings read the same table for
 * help text and misspelling hints. The settings in force are one function-local static reached
 * through Current, Mutable, Set and Reload, and it is built from the environment on first use.
 * Paper sizes are resolved here too, from a short list of names, a measured WIDTHxHEIGHT form or
 * the system's setting.
 */
#include "platform/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

#include "platform/codepage/ansi_code_page.h"

namespace settings {
namespace {

// Why a text is not a good value; nullopt when it was taken.
using Why = std::optional<std::string>;

// One row of the variable table. When apply returns nullopt it has stored the value into the
// Settings it was given; every kind except Text can refuse a value and then stores nothing.
struct Entry {
    const char* name;
    std::string range;  // what a value must be, as the error says it
    // Returns a reason when the text is refused. The reason starts with the shown value, and
    // ErrorLine completes it with the name and range.
    std::function<Why(Settings&, std::string_view)> apply;
    std::string byDefault = {};  // as help shows it; empty: the default Settings' value
};

// An entry whose default help cannot read from the value (an empty path
// that stands for a folder found at run time).
Entry WithDefault(Entry entry, std::string byDefault) {
    entry.byDefault = std::move(byDefault);
    return entry;
}

// The value as an error message shows it: quoted, short, control bytes escaped.
std::string Shown(std::string_view text) {
    // Longer values are cut at 40 bytes and marked with "...", so a 50-byte value shows only its
    // first 40 bytes.
    constexpr size_t kLongest = 40;
    std::string shown = "\"";
    for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Control bytes, DEL, the quote and the backslash become \xNN so the quoted text stays
        // unambiguous on one line: a tab shows as \x09 and a quote as \x22. Bytes from 0x80 up
        // pass through unchanged.
        if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (text.size() > kLongest) shown += "...";
    return shown + "\"";
}

// A whole number in plain decimal digits: no sign, no blanks, no suffix.
template <class T>
Entry Number(const char* name, T Settings::*field, T least, T most) {
    // The range text is built from the same bounds the lambda checks, so for TESSERA_SCREEN_DPI it
    // reads "1 to 2978".
    std::string range = std::to_string(least) + " to " + std::to_string(most);
    return {name, std::move(range), [field, least, most](Settings& s, std::string_view text) -> Why {
                // The digit check comes first, so "-5", "+5", " 5" and "" are refused as not whole
                // numbers before from_chars, which would accept a leading minus.
                bool digits = !text.empty();
                for (char c : text) digits = digits && c >= '0' && c <= '9';
                if (!digits) return Shown(text) + " is not a whole number";
                long long value = 0;
                // Parsing into long long and then range-checking lets one lambda serve int, long
                // and int64_t fields. A digit string too long for long long makes from_chars
                // report an error and is called out of range, as is "0" for TESSERA_SCREEN_DPI,
                // whose least is 1.
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
                    return Shown(text) + " is out of range";
                }
                // The cast keeps the value exactly, since the value already lies between least and
                // most, both of type T.
                s.*field = static_cast<T>(value);
                return std::nullopt;
            },
            std::to_string(Settings{}.*field)};
}

template <class T>
Entry Text(const char* name, T Settings::*field) {
    // Any text is taken, and T is std::string or std::filesystem::path built from it. Empty text
    // reaches this only through SetIn, since FromEnvironment skips empty variables.
    return {name, "any text", [field](Settings& s, std::string_view text) -> Why {
                s.*field = T(std::string(text));
                return std::nullopt;
            },
            std::string(Settings{}.*field)};
}

// The decimal separator must not be mistaken for a part of a number.
Entry Separator(const char* name, char Settings::*field) {
    return {name, "one character other than a digit, sign or blank", [field](Settings& s, std::string_view text) -> Why {
                const bool one = text.size() == 1;
                const char c = one ? text[0] : '\0';
                // Only a single printable ASCII byte other than a digit, '+', '-', space or tab
                // passes. "," is taken, while "", ".." and "5" are refused, and so are bytes from
                // 0x7F up, so a multi-byte character cannot be a separator.
                if (!one || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '\t' ||
                    static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                    return Shown(text) + " is not a single separator character";
                }
                s.*field = c;
                return std::nullopt;
            },
            std::string(1, Settings{}.*field)};
}

// A code page the program can convert report text and names with.
Entry CodePage(const char* name, std::string Settings::*field) {
    return {name, "windows-1252, utf-8 or another code page name iconv knows (1250, ISO-8859-2, ...)",
            [field](Settings& s, std::string_view text) -> Why {
                // The code page module decides whether the name is usable; its reason is passed on
                // unchanged and completed by ErrorLine like the others.
                if (auto why = codepage::WhyNotConvertible(text)) return why;
                s.*field = std::string(text);
                return std::nullopt;
            },
            Settings{}.*field};
}

Entry Paper(const char* name) {
    // The range lists the named papers through PaperNames, so the help text and the accepted names
    // come from the same kPapers list.
    return {name, PaperNames() + ", WIDTHxHEIGHTin, WIDTHxHEIGHTmm or auto",
            [](Settings& s, std::string_view text) -> Why {
                const auto size = PaperSizePoints(text);
                if (!size) return Shown(text) + " is not a paper size";
                // Both sides are stored together from one parsed size; "a4" sets 595.276 by 841.89
                // points.
                s.pdfPaperWidth = size->first;
                s.pdfPaperHeight = size->second;
                return std::nullopt;
            },
            "letter"};
}

// Every TESSERA_* variable, with the range of its values.
const std::vector<Entry>& Table() {
    // Built once, on the first call, and shared afterwards. Its order is the order of Describe and
    // of the error lines FromEnvironment collects, and SetIn uses the first entry whose name
    // matches.
    static const std::vector<Entry> table = {
        Number("TESSERA_SCREEN_DPI", &Settings::screenDpi, 1, kMaxScreenDpi),
        CodePage("TESSERA_ANSI_CODE_PAGE", &Settings::ansiCodePage),
        Separator("TESSERA_DECIMAL_SEPARATOR", &Settings::decimalSeparator),
        WithDefault(Text("TESSERA_TEMP_DIR", &Settings::tempFolder), "a private folder of the user's"),
        WithDefault(Text("TESSERA_REGISTRY", &Settings::registryFile), "the build tree's, else ~/.local/share/tessera/registry"),
        Number("TESSERA_CONNECT_TIMEOUT", &Settings::connectTimeoutSeconds, 1L, 3600L),    // seconds
        Number("TESSERA_STALL_TIMEOUT", &Settings::stallTimeoutSeconds, 1L, 3600L),        // seconds
        Number("TESSERA_TRANSFER_TIMEOUT", &Settings::transferTimeoutSeconds, 1L, 86400L), // seconds
        Text("TESSERA_OPEN_COMMAND", &Settings::openCommand),
        Number("TESSERA_PRINTER_DPI", &Settings::printerDpi, 1, 9600),                     // pixels per inch
        Number("TESSERA_PRINTER_DISCOVERY_MS", &Settings::printerDiscoveryMs, 0L, 60000L),  // 0: no wait
        Number("TESSERA_MAX_PICTURE_PIXELS", &Settings::maxPicturePixels, int64_t{1}, int64_t{32767} * 32767),
        Number("TESSERA_MAX_SCREEN_PIXELS", &Settings::maxScreenPixels, int64_t{1}, int64_t{32767} * 32767),
        Text("TESSERA_PDF_USER_AGENT", &Settings::pdfUserAgent),
        Number("TESSERA_PRINTER_TIMEOUT", &Settings::printerTimeoutSeconds, 1L, 3600L),  // seconds
        Number("TESSERA_MAX_REPORT_BYTES", &Settings::maxReportBytes, int64_t{1}, int64_t{1} << 40),
        Number("TESSERA_MAX_REPORT_LINES", &Settings::maxReportLines, int64_t{1}, int64_t{1} << 40),
        Number("TESSERA_MAX_DOWNLOAD_BYTES", &Settings::maxDownloadBytes, int64_t{1}, int64_t{1} << 50),
        Number("TESSERA_MAX_PDF_PAGES", &Settings::maxPdfPages, int64_t{1}, int64_t{INT32_MAX}),
        Number("TESSERA_BRIDGE_PORT", &Settings::bridgePort, 0, 65535),  // 0: any free port
        Number("TESSERA_BRIDGE_BOX_TIMEOUT", &Settings::bridgeBoxTimeoutSeconds, 1L, 86400L),  // seconds
        Number("TESSERA_BRIDGE_OPEN_PDF", &Settings::bridgeOpenPdf, 0, 1),
        Number("TESSERA_BRIDGE_MAX_MESSAGE", &Settings::bridgeMaxMessage, int64_t{1024}, int64_t{64} << 20),  // bytes
        Number("TESSERA_BRIDGE_MAX_IN_FLIGHT", &Settings::bridgeMaxInFlight, 1, 1024),
        Number("TESSERA_BRIDGE_MAX_CONNECTIONS", &Settings::bridgeMaxConnections, 1, 1024),
        Number("TESSERA_BRIDGE_MAX_PDF_LINKS", &Settings::bridgeMaxPdfLinks, 1, 1024),
        WithDefault(Text("TESSERA_TELEPHONY_LIBRARY", &Settings::telephonyLibrary), "the provider shipped with tessera"),
        WithDefault(Text("TESSERA_MODEM_DEVICES", &Settings::modemDevices), "udev's modem candidates"),
        Number("TESSERA_MODEM_CHECK_MS", &Settings::modemCheckMs, 1L, 60000L),  // milliseconds
        Text("TESSERA_MODEM_LOCK_DIR", &Settings::modemLockFolder),
        Paper("TESSERA_PDF_PAPER"),
        // Read by the tests only: the private print scheduler they share.
        WithDefault(Text("TESSERA_TEST_CUPS_DIR", &Settings::testCupsFolder), "none"),
    };
    return table;
}

std::string ErrorLine(std::string_view label, const std::string& why, const std::string& range) {
    // Gives the one-line form SettingError carries, e.g. TESSERA_SCREEN_DPI: "0" is out of range,
    // expected 1 to 2978.
    return std::string(label) + ": " + why + ", expected " + range;
}

// An empty variable counts as unset.
Settings FromEnvironment() {
    Settings s;
    std::string errors;
    // Every entry is tried before anything is thrown, so one SettingError lists all bad variables,
    // one per line, in table order. The partly filled s is discarded with the throw.
    for (const Entry& entry : Table()) {
        const char* value = std::getenv(entry.name);
        // An unset or empty variable leaves the default from the Settings initializer.
        if (value == nullptr || *value == '\0') continue;
        if (Why why = entry.apply(s, value)) {
            if (!errors.empty()) errors += '\n';
            errors += ErrorLine(entry.name, *why, entry.range);
        }
    }
    if (!errors.empty()) throw SettingError(std::move(errors));
    return s;
}

Settings& Instance() {
    // Initialised on the first call of Current, Mutable, Set or Reload. If FromEnvironment throws,
    // the static stays uninitialised and the next call reads the environment again, so Current
    // keeps failing while a bad value remains.
    static Settings instance = FromEnvironment();
    return instance;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is given the byte as unsigned char, since a negative char would lie outside the
    // values it accepts.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The paper names that libpaper and CUPS know, in points.
struct NamedSize {
    const char* name;
    double width, height;
};
// Sizes are in points, 72 per inch, so 612 by 792 is 8.5 by 11 inches; PaperNames lists the names
// in this order.
constexpr NamedSize kPapers[] = {
    {"letter", 612, 792},         {"legal", 612, 1008},         {"executive", 522, 756},
    {"a3", 841.89, 1190.55},      {"a4", 595.276, 841.89},      {"a5", 419.528, 595.276},
};

std::optional<std::pair<double, double>> NamedPaper(std::string_view name) {
    // Matching ignores case, so "A4" and "Letter" are found; anything else, "" included, gives
    // nullopt.
    const std::string lower = Lower(name);
    for (const NamedSize& p : kPapers) {
        if (lower == p.name) return std::make_pair(p.width, p.height);
    }
    return std::nullopt;
}

// "8.5x11in", "210x297mm": plain decimal numbers with a point.
std::optional<std::pair<double, double>> MeasuredPaper(std::string_view text) {
    constexpr double kLargestInches = 200;  // the largest page a PDF may have
    double perUnit = 0;
    // The unit and the 'x' are case-sensitive: "8.5x11in" is read, "8.5X11IN" is not.
    if (text.ends_with("in")) perUnit = 72;
    else if (text.ends_with("mm")) perUnit = 72 / 25.4;
    else return std::nullopt;
    text.remove_suffix(2);
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    // Each side is plain digits and points, at most 12 bytes. from_chars must consume the whole
    // part, so "1.2.3" is refused because parsing stops at the second point.
    auto number = [](std::string_view part) -> std::optional<double> {
        if (part.empty() || part.size() > 12) return std::nullopt;
        for (char c : part) {
            if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        return value;
    };
    // The text is split at the first 'x', so "8.5x11x2in" leaves "11x2", which fails the digit
    // check.
    const auto w = number(text.substr(0, x)), h = number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    // Worked through: "8.5x11in" gives 8.5*72 by 11*72 = 612 by 792, and "210x297mm" gives about
    // 595.28 by 841.89, matching "a4" within rounding.
    const double width = *w * perUnit, height = *h * perUnit;
    // Each side must lie between 1 inch (72 points) and 200 inches (14400 points), so "0.5x11in"
    // is refused.
    if (width < 72 || height < 72 || width > kLargestInches * 72 || height > kLargestInches * 72) return std::nullopt;
    return std::make_pair(width, height);
}

// The system's paper as Debian's paper-aware tools find it: PAPERSIZE, then
// the first word of /etc/papersize; Letter when neither names a known paper.
std::pair<double, double> SystemPaper() {
    std::string name;
    // A set but empty PAPERSIZE falls through to the file, like an unset one.
    if (const char* fromEnvironment = std::getenv("PAPERSIZE"); fromEnvironment != nullptr) name = fromEnvironment;
    if (name.empty()) {
        std::ifstream file("/etc/papersize");
        std::string line;
        // At most 64 lines are read, each cut to 256 bytes. A missing or unreadable file yields no
        // lines and leaves the name empty.
        for (int lines = 0; lines < 64 && std::getline(file, line); ++lines) {
            if (line.size() > 256) line.resize(256);
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') continue;
            // The name ends at the first space, tab or carriage return, so "a4 # comment" gives
            // "a4".
            name = line.substr(start, line.find_first_of(" \t\r", start) - start);
            break;
        }
    }
    // Only named papers count here, not measured sizes or "auto": "210x297mm" in PAPERSIZE gives
    // Letter.
    if (auto paper = NamedPaper(name)) return *paper;
    return {612, 792};
}

}  // namespace

std::string PaperNames() {
    std::string names;
    // The names are joined with ", " in kPapers order.
    for (const NamedSize& p : kPapers) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

std::optional<std::pair<double, double>> PaperSizePoints(std::string_view name) {
    // "auto" is tried first and in any case, then the paper names, then WIDTHxHEIGHT with a unit.
    if (Lower(name) == "auto") return SystemPaper();
    if (auto paper = NamedPaper(name)) return paper;
    return MeasuredPaper(name);
}

std::vector<SettingInfo> Describe() {
    std::vector<SettingInfo> list;
    // Each row is copied, so callers may keep the list independently of the table.
    for (const Entry& entry : Table()) list.push_back({entry.name, entry.range, entry.byDefault});
    return list;
}

std::vector<std::string> UnknownVariableWarnings() {
    // Names are compared only this far: a longer one costs no more.
    constexpr size_t kLongestName = 64;
    constexpr size_t kMostWarnings = 32;
    std::vector<std::string> warnings;
    // The whole process environment is walked, since misspelt names cannot be looked up by name; a
    // null environ gives no warnings.
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        std::string_view text(*variable);
        // A string without '=' is taken whole as the name.
        const std::string_view name = text.substr(0, text.find('='));
        if (!name.starts_with("TESSERA_")) continue;
        // Only the first 64 bytes take part in the distance, which keeps each comparison bounded
        // however long the name is; the exact-match test still uses the whole name.
        const std::string_view compared = name.substr(0, kLongestName);
        const Entry* nearest = nullptr;
        size_t best = 0;
        for (const Entry& entry : Table()) {
            // An exact match with any entry means a real setting, so nearest is cleared and no
            // warning is made.
            if (name == entry.name) {
                nearest = nullptr;
                best = 0;
                break;
            }
            const size_t distance = EditDistance(compared, entry.name);
            // Strict < keeps the earliest table entry on a tie. For "TESSERA_SCREEN_DIP" the
            // nearest entry is TESSERA_SCREEN_DPI, at distance 2.
            if (nearest == nullptr || distance < best) {
                nearest = &entry;
                best = distance;
            }
        }
        if (nearest == nullptr) continue;
        // At most 32 warnings are returned; once there are 32, the remaining variables are not
        // looked at.
        if (warnings.size() == kMostWarnings) break;
        // A name cut at 64 bytes shows with "..." after it.
        warnings.push_back(std::string(compared) + (compared.size() < name.size() ? "..." : "") +
                           " is not a setting of tessera (did you mean " + nearest->name + "?)");
    }
    return warnings;
}

const Settings& Current() { return Instance(); }
Settings& Mutable() { return Instance(); }
// FromEnvironment runs before the assignment. A bad variable therefore throws and leaves the
// settings in force, Mutable changes included, as they were.
void Reload() { Instance() = FromEnvironment(); }

void SetIn(Settings& target, std::string_view name, std::string_view text, std::string_view label) {
    for (const Entry& entry : Table()) {
        if (name != entry.name) continue;
        // The entry works on a copy and target is replaced only on success, so a refused value
        // leaves target untouched, both paper sides included.
        Settings changed = target;
        if (Why why = entry.apply(changed, text)) {
            // With no label, the variable name is shown.
            throw SettingError(ErrorLine(label.empty() ? name : label, *why, entry.range));
        }
        target = std::move(changed);
        return;
    }
    throw SettingError(std::string(name) + ": not a setting of this system");
}

void Set(std::string_view name, std::string_view text, std::string_view label) { SetIn(Instance(), name, text, label); }

size_t EditDistance(std::string_view a, std::string_view b, bool ignoreCase) {
    const auto same = [ignoreCase](char x, char y) {
        if (!ignoreCase) return x == y;
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    // One row of the edit table is enough: row[j] holds the distance from the first i bytes of a
    // to the first j bytes of b, and diagonal keeps the previous row's row[j-1] before it is
    // overwritten. Time grows with |a|·|b|, and memory is |b|+1 entries.
    std::vector<size_t> row(b.size() + 1);
    // Row 0: turning "" into the first j bytes of b takes j inserts.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // Each cell takes the cheapest of a delete, an insert, or a keep or replace; "kitten"
            // to "sitting" comes to 3.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace settings
