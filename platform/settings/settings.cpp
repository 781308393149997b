#include "platform/settings/settings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace settings {
namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

long EnvNumber(const char* name, long fallback) {
    const char* text = Env(name);
    if (text == nullptr) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0) ? value : fallback;
}

Settings FromEnvironment() {
    Settings s;
    s.screenDpi = static_cast<int>(EnvNumber("TESSERA_SCREEN_DPI", s.screenDpi));
    if (const char* v = Env("TESSERA_ANSI_CODE_PAGE")) s.ansiCodePage = v;
    if (const char* v = Env("TESSERA_DECIMAL_SEPARATOR")) s.decimalSeparator = v[0];
    if (const char* v = Env("TESSERA_TEMP_DIR")) s.tempFolder = v;
    if (const char* v = Env("TESSERA_REGISTRY")) s.registryFile = v;
    s.connectTimeoutSeconds = EnvNumber("TESSERA_CONNECT_TIMEOUT", s.connectTimeoutSeconds);
    s.stallTimeoutSeconds = EnvNumber("TESSERA_STALL_TIMEOUT", s.stallTimeoutSeconds);
    if (const char* v = Env("TESSERA_OPEN_COMMAND")) s.openCommand = v;
    if (const char* v = Env("TESSERA_TELEPHONY_LIBRARY")) s.telephonyLibrary = v;
    if (const char* v = Env("TESSERA_MODEM_DEVICES")) s.modemDevices = v;
    s.modemCheckMs = EnvNumber("TESSERA_MODEM_CHECK_MS", s.modemCheckMs);
    if (const char* v = Env("TESSERA_MODEM_LOCK_DIR")) s.modemLockFolder = v;
    s.printerDpi = static_cast<int>(std::min(EnvNumber("TESSERA_PRINTER_DPI", s.printerDpi), 9600L));
    if (const char* v = Env("TESSERA_PRINTER_DISCOVERY_MS")) {
        s.printerDiscoveryMs = std::string_view(v) == "0" ? 0 : EnvNumber("TESSERA_PRINTER_DISCOVERY_MS", s.printerDiscoveryMs);
    }
    s.maxPicturePixels = EnvNumber("TESSERA_MAX_PICTURE_PIXELS", static_cast<long>(s.maxPicturePixels));
    if (const char* v = Env("TESSERA_PDF_USER_AGENT")) s.pdfUserAgent = v;
    return s;
}

Settings& Instance() {
    static Settings instance = FromEnvironment();
    return instance;
}

}  // namespace

const Settings& Current() { return Instance(); }
Settings& Mutable() { return Instance(); }
void Reload() { Instance() = FromEnvironment(); }

}  // namespace settings
