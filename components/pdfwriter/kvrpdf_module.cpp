// The PDF writer library's in-process server entry points.

#include <strings.h>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"

namespace {

constexpr const char* kDescription = "KVRPDF PDF Writer";

class KVRPDFFactory final : public automation::ClassFactory {
public:
    std::shared_ptr<automation::Dispatch> CreateInstance() override { return kvrpdf::CreateWriter(); }
};

automation::ClassRegistration Registration() {
    automation::ClassRegistration entry;
    entry.clsid = kvrpdf::kClassId;
    entry.progId = kvrpdf::kProgId;
    entry.description = kDescription;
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
    if (clsid == nullptr || ::strcasecmp(clsid, kvrpdf::kClassId) != 0) return automation::kClassNotAvailable;
    static KVRPDFFactory instance;
    *factory = &instance;
    return automation::kOk;
}

// Writers may outlive any call we could count, so the library stays loaded.
automation::HResult DllCanUnloadNow() { return automation::kFalse; }

}  // extern "C"
