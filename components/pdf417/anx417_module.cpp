// The PDF417 barcode control library's in-process server entry points.

#include "components/pdf417/anx417.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

automation::SingleClassServer& Server() {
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

extern "C" {

automation::HResult DllRegisterServer() { return Server().Register(); }
automation::HResult DllUnregisterServer() { return Server().Unregister(); }
automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory) {
    return Server().GetClassObject(clsid, factory);
}
// Controls may outlive any call we could count, so the library stays loaded.
automation::HResult DllCanUnloadNow() { return automation::kFalse; }

}  // extern "C"
