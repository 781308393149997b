// The page control library's in-process server entry points.

#include <cstring>
#include <strings.h>

#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

class TesseraCtrlFactory final : public automation::ClassFactory {
public:
    std::shared_ptr<automation::Dispatch> CreateInstance() override { return tessera::NewTesseraCtrl(); }
};

automation::ClassRegistration Registration() {
    automation::ClassRegistration entry;
    entry.clsid = tessera::kTesseraCtrlClsid;
    entry.progId = tessera::kTesseraCtrlProgId;
    entry.description = tessera::kTesseraCtrlDescription;
    entry.library = automation::ModulePath(reinterpret_cast<const void*>(&Registration));
    return entry;
}

}  // namespace

extern "C" {

automation::HResult DllRegisterServer() {
    automation::ClassRegistration entry = Registration();
    if (entry.library.empty()) return automation::kSelfRegClass;
    return automation::RegisterInprocClass(entry) ? automation::kOk : automation::kSelfRegClass;
}

automation::HResult DllUnregisterServer() {
    return automation::UnregisterInprocClass(Registration()) ? automation::kOk : automation::kSelfRegClass;
}

automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory) {
    if (factory == nullptr) return automation::kFail;
    *factory = nullptr;
    if (clsid == nullptr || ::strcasecmp(clsid, tessera::kTesseraCtrlClsid) != 0) return automation::kClassNotAvailable;
    static TesseraCtrlFactory instance;
    *factory = &instance;
    return automation::kOk;
}

// Objects may outlive any call we could count, so the library stays loaded.
automation::HResult DllCanUnloadNow() { return automation::kFalse; }

}  // extern "C"
