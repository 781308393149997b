#include "platform/settings/settings.h"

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
