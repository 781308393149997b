// The page control library's in-process server entry points.

#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

// The server is a function-local static, built once on first call; ModulePath on Server's own
// address finds the library file that holds it.
automation::SingleClassServer& Server() {
    // Each call of the factory lambda yields a new TesseraCtrl through NewTesseraCtrl.
    static automation::SingleClassServer server(
        {.clsid = tessera::kTesseraCtrlClsid,
         .progId = tessera::kTesseraCtrlProgId,
         .description = tessera::kTesseraCtrlDescription,
         .library = automation::ModulePath(reinterpret_cast<const void*>(&Server)),
         .otherProgIds = {}},
        [] { return tessera::NewTesseraCtrl(); });
    return server;
}

}  // namespace

TESSERA_SINGLE_CLASS_ENTRY_POINTS(Server)
