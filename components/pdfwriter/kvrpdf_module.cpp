// The PDF writer library's in-process server entry points.

#include "components/pdfwriter/kvrpdf.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

automation::SingleClassServer& Server() {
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

extern "C" {

automation::HResult DllRegisterServer() { return Server().Register(); }
automation::HResult DllUnregisterServer() { return Server().Unregister(); }
automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory) {
    return Server().GetClassObject(clsid, factory);
}
// Writers may outlive any call we could count, so the library stays loaded.
automation::HResult DllCanUnloadNow() { return automation::kFalse; }

}  // extern "C"
