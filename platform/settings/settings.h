#pragma once
// The one settings object of the platform layer. Defaults live in code, then
// TESSERA_* environment variables override them, then a host may change them
// through Mutable() before it creates a control. Nothing is stored between runs.

#include <cstdint>
#include <filesystem>
#include <string>

namespace settings {

struct Settings {
    int screenDpi = 96;                       // TESSERA_SCREEN_DPI
    std::string ansiCodePage = "windows-1252";  // TESSERA_ANSI_CODE_PAGE
    char decimalSeparator = '.';              // TESSERA_DECIMAL_SEPARATOR
    std::filesystem::path tempFolder;         // TESSERA_TEMP_DIR; empty: the private per-user folder
    std::filesystem::path registryFile;       // TESSERA_REGISTRY; empty: under the user's data folder
    long connectTimeoutSeconds = 30;          // TESSERA_CONNECT_TIMEOUT
    long stallTimeoutSeconds = 120;           // TESSERA_STALL_TIMEOUT: no byte for this long ends a transfer
    std::string openCommand = "xdg-open";     // TESSERA_OPEN_COMMAND: opens a finished document
    std::string telephonyLibrary;             // TESSERA_TELEPHONY_LIBRARY; empty: the provider shipped with the platform library
    std::string modemDevices;                 // TESSERA_MODEM_DEVICES: serial devices separated by ':'; empty: udev's modem candidates
    long modemCheckMs = 500;                  // TESSERA_MODEM_CHECK_MS: time a device has to answer as a modem
    std::filesystem::path modemLockFolder = "/run/lock";  // TESSERA_MODEM_LOCK_DIR: UUCP lock files of serial devices
    int printerDpi = 600;                     // TESSERA_PRINTER_DPI: for queues that name no resolution
    long printerDiscoveryMs = 1000;           // TESSERA_PRINTER_DISCOVERY_MS: wait for network queues; 0: none
    int64_t maxPicturePixels = 100000000;     // TESSERA_MAX_PICTURE_PIXELS: larger pictures are refused unread
    std::string pdfUserAgent = "CorvaneOnline";  // TESSERA_PDF_USER_AGENT: the PDF writer's picture downloads
};

// The settings in force. Read from the environment on first use.
const Settings& Current();

// For hosts (command-line flags) and tests: change the settings in force.
Settings& Mutable();

// Forget every change and read the environment again.
void Reload();

}  // namespace settings
