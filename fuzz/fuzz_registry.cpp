// The class registry file: any bytes where the registry is read, then the
// look-ups that creating an object makes. (Writes are left out: each one
// syncs the file to disk, which would make the run a disk benchmark.)

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/automation/automation_error.h"
#include "platform/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    static const std::filesystem::path file = fuzzing::PrivateFolder() / "registry.tsv";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    settings::Mutable().registryFile = file;
    try {
        (void)registry::GetValue("Tessera.TesseraCtrl\\CLSID");
        (void)registry::KeyExists("CLSID");
        for (const std::string& key : registry::SubKeys("CLSID")) {
            (void)registry::GetValue("CLSID\\" + key + "\\InprocServer32");
        }
    } catch (const automation::AutomationError&) {
    }
    return 0;
}
