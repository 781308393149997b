#include "platform/settings/settings.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace settings {
namespace {

// Why a text is not a good value; nullopt when it was taken.
using Why = std::optional<std::string>;

struct Entry {
    const char* name;
    std::string range;  // what a value must be, as the error says it
    std::function<Why(Settings&, std::string_view)> apply;
};

// The value as an error message shows it: quoted, short, control bytes escaped.
std::string Shown(std::string_view text) {
    constexpr size_t kLongest = 40;
    std::string shown = "\"";
    for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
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
    std::string range = std::to_string(least) + " to " + std::to_string(most);
    return {name, std::move(range), [field, least, most](Settings& s, std::string_view text) -> Why {
                bool digits = !text.empty();
                for (char c : text) digits = digits && c >= '0' && c <= '9';
                if (!digits) return Shown(text) + " is not a whole number";
                long long value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
                    return Shown(text) + " is out of range";
                }
                s.*field = static_cast<T>(value);
                return std::nullopt;
            }};
}

template <class T>
Entry Text(const char* name, T Settings::*field) {
    return {name, "any text", [field](Settings& s, std::string_view text) -> Why {
                s.*field = T(std::string(text));
                return std::nullopt;
            }};
}

// The decimal separator must not be mistaken for a part of a number.
Entry Separator(const char* name, char Settings::*field) {
    return {name, "one character other than a digit, sign or blank", [field](Settings& s, std::string_view text) -> Why {
                const bool one = text.size() == 1;
                const char c = one ? text[0] : '\0';
                if (!one || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '\t' ||
                    static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
                    return Shown(text) + " is not a single separator character";
                }
                s.*field = c;
                return std::nullopt;
            }};
}

// Every TESSERA_* variable, with the range of its values.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = {
        Number("TESSERA_SCREEN_DPI", &Settings::screenDpi, 1, kMaxScreenDpi),
        Text("TESSERA_ANSI_CODE_PAGE", &Settings::ansiCodePage),
        Separator("TESSERA_DECIMAL_SEPARATOR", &Settings::decimalSeparator),
        Text("TESSERA_TEMP_DIR", &Settings::tempFolder),
        Text("TESSERA_REGISTRY", &Settings::registryFile),
        Number("TESSERA_CONNECT_TIMEOUT", &Settings::connectTimeoutSeconds, 1L, 3600L),    // seconds
        Number("TESSERA_STALL_TIMEOUT", &Settings::stallTimeoutSeconds, 1L, 3600L),        // seconds
        Number("TESSERA_TRANSFER_TIMEOUT", &Settings::transferTimeoutSeconds, 1L, 86400L), // seconds
        Text("TESSERA_OPEN_COMMAND", &Settings::openCommand),
        Number("TESSERA_PRINTER_DPI", &Settings::printerDpi, 1, 9600),                     // pixels per inch
        Number("TESSERA_PRINTER_DISCOVERY_MS", &Settings::printerDiscoveryMs, 0L, 60000L),  // 0: no wait
        Number("TESSERA_MAX_PICTURE_PIXELS", &Settings::maxPicturePixels, int64_t{1}, int64_t{32767} * 32767),
        Text("TESSERA_PDF_USER_AGENT", &Settings::pdfUserAgent),
        Text("TESSERA_TELEPHONY_LIBRARY", &Settings::telephonyLibrary),
        Text("TESSERA_MODEM_DEVICES", &Settings::modemDevices),
        Number("TESSERA_MODEM_CHECK_MS", &Settings::modemCheckMs, 1L, 60000L),  // milliseconds
        Text("TESSERA_MODEM_LOCK_DIR", &Settings::modemLockFolder),
        Number("TESSERA_BRIDGE_PORT", &Settings::bridgePort, 0, 65535),  // 0: any free port
        Number("TESSERA_BRIDGE_BOX_TIMEOUT", &Settings::bridgeBoxTimeoutSeconds, 1L, 86400L),  // seconds
        Number("TESSERA_BRIDGE_OPEN_PDF", &Settings::bridgeOpenPdf, 0, 1),
        Number("TESSERA_BRIDGE_MAX_MESSAGE", &Settings::bridgeMaxMessage, int64_t{1024}, int64_t{64} << 20),  // bytes
        Number("TESSERA_BRIDGE_MAX_IN_FLIGHT", &Settings::bridgeMaxInFlight, 1, 1024),
        Number("TESSERA_BRIDGE_MAX_CONNECTIONS", &Settings::bridgeMaxConnections, 1, 1024),
    };
    return table;
}

std::string ErrorLine(std::string_view label, const std::string& why, const std::string& range) {
    return std::string(label) + ": " + why + ", expected " + range;
}

// An empty variable counts as unset.
Settings FromEnvironment() {
    Settings s;
    std::string errors;
    for (const Entry& entry : Table()) {
        const char* value = std::getenv(entry.name);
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
    static Settings instance = FromEnvironment();
    return instance;
}

}  // namespace

const Settings& Current() { return Instance(); }
Settings& Mutable() { return Instance(); }
void Reload() { Instance() = FromEnvironment(); }

void Set(std::string_view name, std::string_view text, std::string_view label) {
    for (const Entry& entry : Table()) {
        if (name != entry.name) continue;
        Settings changed = Instance();
        if (Why why = entry.apply(changed, text)) {
            throw SettingError(ErrorLine(label.empty() ? name : label, *why, entry.range));
        }
        Instance() = std::move(changed);
        return;
    }
    throw SettingError(std::string(name) + ": not a setting of this system");
}

}  // namespace settings
