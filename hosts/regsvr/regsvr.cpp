// tessera-regsvr: loads in-process server libraries and calls their
// DllRegisterServer (or DllUnregisterServer) against one class registry.
//
//   tessera-regsvr [--unregister] [--fresh] [--skip-missing] [--registry FILE] LIBRARY...

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/automation/self_registration.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tessera-regsvr [--unregister] [--fresh] [--skip-missing] [--registry FILE] LIBRARY...\n"
                 "  --unregister    call DllUnregisterServer instead of DllRegisterServer\n"
                 "  --fresh         start from an empty registry file\n"
                 "  --skip-missing  a library without the entry point is skipped, not an error\n"
                 "  --registry FILE the registry file (default: the TESSERA_REGISTRY setting)\n");
    // Returns 2 for a usage error; the --help branch discards this with the comma operator and
    // exits 0 instead.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    bool fresh = false;
    bool skipMissing = false;
    std::vector<std::string> libraries;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--unregister") unregister = true;
        else if (arg == "--fresh") fresh = true;
        else if (arg == "--skip-missing") skipMissing = true;
        else if (arg == "--registry" && i + 1 < argc) settings::Mutable().registryFile = argv[++i];
        else if (arg == "--help" || arg == "-h") return Usage(), 0;
        else if (!arg.empty() && arg[0] == '-') return Usage();
        else libraries.push_back(arg);
    }
    if (libraries.empty()) return Usage();

    // The registry file is resolved only after parsing, so --fresh removes the file named by
    // --registry when one is given. The error_code overload makes an absent or unremovable file a
    // silent no-op instead of an exception.
    if (fresh) {
        std::error_code ec;
        std::filesystem::remove(registry::File(), ec);
    }
    int status = 0;
    // Each library is tried even after an earlier one fails.
    for (const std::string& library : libraries) {
        std::string why;
        automation::HResult result = automation::CallRegistrationEntry(library, unregister, why);
        // With --skip-missing, only a missing entry point is skipped; any other failure is still
        // reported.
        if (result == automation::kClassNotAvailable && skipMissing) continue;
        if (result != automation::kOk) {
            std::fprintf(stderr, "tessera-regsvr: %s\n", why.c_str());
            status = 1;
        }
    }
    // 0 when every call succeeded or was skipped, 1 when any failed, 2 for usage errors.
    return status;
}
