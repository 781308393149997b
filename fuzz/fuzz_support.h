#pragma once
// What every fuzz target shares: a private temporary folder, settings that
// keep every download on a closed loopback port (no network is reached),
// no print scheduler and no opener, and a message box handler that says
// nothing.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/forms/message_box.h"
#include "platform/settings/settings.h"

namespace fuzzing {

inline std::filesystem::path PrivateFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessera-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// Once per process, before anything else runs.
inline void Isolate() {
    static const bool done = [] {
        // Every URL goes to a proxy on a port where nothing listens.
        ::setenv("all_proxy", "http://127.0.0.1:9", 1);
        ::setenv("http_proxy", "http://127.0.0.1:9", 1);
        ::setenv("https_proxy", "http://127.0.0.1:9", 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        ::setenv("CUPS_SERVER", "127.0.0.1:9", 1);
        ::setenv("TESSERA_OPEN_COMMAND", "/bin/true", 1);
        ::setenv("TESSERA_MODEM_DEVICES", "/nonexistent", 1);
        ::setenv("TESSERA_CONNECT_TIMEOUT", "1", 1);
        ::setenv("TESSERA_PRINTER_TIMEOUT", "1", 1);
        ::setenv("TESSERA_TEMP_DIR", PrivateFolder().c_str(), 1);
        // Small enough that a fuzzed picture or report stays quick.
        ::setenv("TESSERA_MAX_PICTURE_PIXELS", "4000000", 1);
        settings::Reload();
        static forms::ScopedMessageBoxHandler quiet([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)done;
}

}  // namespace fuzzing
