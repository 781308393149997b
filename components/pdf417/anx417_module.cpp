// The PDF417 barcode control library's in-process server entry points.

#include "components/pdf417/anx417.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

// Built on first call and kept for the life of the process; the library path comes from this
// function's own address, so it names the module that holds it.
automation::SingleClassServer& Server() {
    // Each creation asks the lambda for a fresh control.
    static automation::SingleClassServer server(
        {.clsid = anx417::kClassId,
         .progId = anx417::kProgId,
         .description = "Anx417 PDF417 Barcode Control",
         .library = automation::ModulePath(reinterpret_cast<const void*>(&Server)),
         .otherProgIds = {}},
        [] { return anx417::CreateAnx417(); });
    return server;
}

}  // namespace

TESSERA_SINGLE_CLASS_ENTRY_POINTS(Server)
