#pragma once
// The one settings object of the platform layer. Defaults live in code, then
// TESSERA_* environment variables override them, then a host may change them
// through Mutable() (or Set(), with the variables' checks) before it creates
// a control. Nothing is stored between runs.
//
// Every variable is read strictly: a value that is not of its kind or is out
// of its range is an error, never a silent default. The table of variables
// with their ranges is in settings.cpp; adding one is one field here and one
// line there.

#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/automation_error.h"

namespace settings {

// The largest screen resolution whose US Letter page (11 inches tall) still
// fits the drawing library's 32,767-pixel limit on a surface's side.
inline constexpr int kMaxScreenDpi = 32767 / 11;  // 2978

struct Settings {
    int screenDpi = 96;                       // TESSERA_SCREEN_DPI
    std::string ansiCodePage = "windows-1252";  // TESSERA_ANSI_CODE_PAGE
    char decimalSeparator = '.';              // TESSERA_DECIMAL_SEPARATOR
    std::filesystem::path tempFolder;         // TESSERA_TEMP_DIR; empty: the private per-user folder
    std::filesystem::path registryFile;       // TESSERA_REGISTRY; empty: under the user's data folder
    long connectTimeoutSeconds = 30;          // TESSERA_CONNECT_TIMEOUT
    long stallTimeoutSeconds = 120;           // TESSERA_STALL_TIMEOUT: no byte for this long ends a transfer
    long transferTimeoutSeconds = 600;        // TESSERA_TRANSFER_TIMEOUT: no transfer lasts longer
    std::string openCommand = "xdg-open";     // TESSERA_OPEN_COMMAND: opens a finished document
    std::string telephonyLibrary;             // TESSERA_TELEPHONY_LIBRARY; empty: the provider shipped with the platform library
    std::string modemDevices;                 // TESSERA_MODEM_DEVICES: serial devices separated by ':'; empty: udev's modem candidates
    long modemCheckMs = 500;                  // TESSERA_MODEM_CHECK_MS: time a device has to answer as a modem
    std::filesystem::path modemLockFolder = "/run/lock";  // TESSERA_MODEM_LOCK_DIR: UUCP lock files of serial devices
    int printerDpi = 600;                     // TESSERA_PRINTER_DPI: for queues that name no resolution
    long printerDiscoveryMs = 1000;           // TESSERA_PRINTER_DISCOVERY_MS: wait for network queues; 0: none
    int64_t maxPicturePixels = 100000000;     // TESSERA_MAX_PICTURE_PIXELS: larger pictures are refused unread
    int64_t maxScreenPixels = 100000000;      // TESSERA_MAX_SCREEN_PIXELS: a larger screen is refused unmade
    std::string pdfUserAgent = "CorvaneOnline";  // TESSERA_PDF_USER_AGENT: the PDF writer's picture downloads
    int bridgePort = 8741;                    // TESSERA_BRIDGE_PORT: the web host's loopback port; 0: any free one
    long bridgeBoxTimeoutSeconds = 300;       // TESSERA_BRIDGE_BOX_TIMEOUT: a page's answer to a message box
    int bridgeOpenPdf = 0;                    // TESSERA_BRIDGE_OPEN_PDF: 1 opens a page's PDF on the desktop
    int64_t bridgeMaxMessage = 1 << 20;       // TESSERA_BRIDGE_MAX_MESSAGE: bytes of one message from a page
    int bridgeMaxInFlight = 16;               // TESSERA_BRIDGE_MAX_IN_FLIGHT: calls a page has waiting
    int bridgeMaxConnections = 16;            // TESSERA_BRIDGE_MAX_CONNECTIONS: pages served at once
    int bridgeMaxPdfLinks = 8;                // TESSERA_BRIDGE_MAX_PDF_LINKS: PDFs a page keeps for its links
    long printerTimeoutSeconds = 30;          // TESSERA_PRINTER_TIMEOUT: connecting to, or silence of, the print scheduler
    int64_t maxReportBytes = int64_t{1} << 30;  // TESSERA_MAX_REPORT_BYTES: the largest report text
    int64_t maxReportLines = 20000000;        // TESSERA_MAX_REPORT_LINES: the most lines of a report
    int64_t maxDownloadBytes = int64_t{1} << 30;  // TESSERA_MAX_DOWNLOAD_BYTES: the largest download or attachment
    int64_t maxPdfPages = 100000;             // TESSERA_MAX_PDF_PAGES: the most pages one PDF run makes
    // TESSERA_PDF_PAPER: the PDF's sheet, in points ("letter", "a4", "legal",
    // "WIDTHxHEIGHTin" or "mm", "auto" for the system's paper setting).
    double pdfPaperWidth = 612;
    double pdfPaperHeight = 792;
    std::filesystem::path testCupsFolder;     // TESSERA_TEST_CUPS_DIR: the tests' shared private scheduler
};

// A setting variable's name, what its values must be, and its default as
// help text shows it.
struct SettingInfo {
    std::string name;
    std::string range;
    std::string byDefault;
};

// Every TESSERA_* variable, in table order.
std::vector<SettingInfo> Describe();

// Edits (insert, delete, replace one byte) that turn a into b: how near a
// misspelt name is to a real one. For names of bounded length.
size_t EditDistance(std::string_view a, std::string_view b, bool ignoreCase = false);

// One warning line for each TESSERA_* variable of the environment that no
// setting has (a misspelt name), naming the nearest real one.
std::vector<std::string> UnknownVariableWarnings();

// The paper names TESSERA_PDF_PAPER and `tessera pdf --paper` take, as
// help lists them: "letter, legal, executive, a3, a4, a5".
std::string PaperNames();

// Reads a paper name as TESSERA_PDF_PAPER takes it into points; nullopt
// for a name it does not know. "auto" follows PAPERSIZE, then
// /etc/papersize, else Letter.
std::optional<std::pair<double, double>> PaperSizePoints(std::string_view name);

// A bad setting value (error 5). The description holds one line
// "NAME: <why>, expected <range>" for every bad value found.
class SettingError : public automation::AutomationError {
public:
    explicit SettingError(std::string lines) : automation::AutomationError(5, std::move(lines)) {}
};

// The settings in force, read from the environment on first use. Fails with
// SettingError while a TESSERA_* variable holds a bad value.
const Settings& Current();

// For hosts (command-line flags) and tests: change the settings in force.
Settings& Mutable();

// Sets one setting from text with the checks of its variable `name`
// ("TESSERA_SCREEN_DPI"); a bad value fails with SettingError naming `label`
// (a host's flag, say) or, without one, the variable. An unknown name fails
// with 5 as well.
void Set(std::string_view name, std::string_view text, std::string_view label = {});

// Set() on a settings object of the caller's own (a library host keeps one
// per document), with the same checks and messages.
void SetIn(Settings& target, std::string_view name, std::string_view text, std::string_view label = {});

// Forget every change and read the environment again.
void Reload();

}  // namespace settings
