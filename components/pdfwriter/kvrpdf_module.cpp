// The PDF writer library's in-process server entry points.

#include "components/pdfwriter/kvrpdf.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

automation::SingleClassServer& Server() {
    // Function-local static, built on the first call. The library path comes from Server's own
    // address, so it names the module this code is in.
    static automation::SingleClassServer server(
        {.clsid = kvrpdf::kClassId,
         .progId = kvrpdf::kProgId,
         .description = "KVRPDF PDF Writer",
         .library = automation::ModulePath(reinterpret_cast<const void*>(&Server)),
         .otherProgIds = {}},
        [] { return kvrpdf::CreateWriter(); });
    return server;
}

}  // namespace

// Exports the library's entry points for the single class Server describes.
TESSERA_SINGLE_CLASS_ENTRY_POINTS(Server)
