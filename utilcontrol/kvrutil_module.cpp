// The utility control library's in-process server entry points: class
// objects for the control and its property page, and self-registration.

#include <strings.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/automation/class_registration.h"
#include "platform/automation/inproc_server.h"
#include "platform/registry/registry.h"
#include "utilcontrol/kvrutil_class.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace kvrutil {
namespace {

// The property page: nothing on it to set, only its caption.
class CKVRUtilPropPage final : public automation::DispatchObject {
public:
    // Counts each page in s_live for DllCanUnloadNow, and gives the page one dispatch member,
    // identifier 1 named Caption, which ignores its arguments and returns kPropPageCaption.
    CKVRUtilPropPage() {
        ++s_live;
        m_dispatch.Add(1, "Caption", 0, automation::kNoFlags, [](automation::Arguments) { return automation::Variant(kPropPageCaption); });
    }
    ~CKVRUtilPropPage() override { --s_live; }
    // Property pages alive now; together with CKVRUtilCtrl::LiveObjects it decides whether the
    // library may unload.
    static std::atomic<long> s_live;
};
std::atomic<long> CKVRUtilPropPage::s_live{0};

class ControlFactory final : public automation::ClassFactory {
public:
    // A fresh control for each call. make_shared matters here: the control derives from
    // enable_shared_from_this, which only works on an object a shared_ptr owns.
    std::shared_ptr<automation::Dispatch> CreateInstance() override { return std::make_shared<CKVRUtilCtrl>(); }
};

class PropPageFactory final : public automation::ClassFactory {
public:
    std::shared_ptr<automation::Dispatch> CreateInstance() override { return std::make_shared<CKVRUtilPropPage>(); }
};

// Hands ModulePath the address of a function inside this library, so it can find the loaded file
// that holds it. An empty result makes DllRegisterServer fail with kSelfRegTypeLib.
std::filesystem::path OwnPath() { return automation::ModulePath(reinterpret_cast<const void*>(&OwnPath)); }

// Also built with an empty path by DllUnregisterServer.
automation::ClassRegistration ControlEntry(const std::filesystem::path& path) {
    automation::ClassRegistration entry;
    entry.clsid = kControlClsid;
    entry.progId = kControlProgId;
    entry.description = kControlTypeName;
    entry.library = path;
    entry.otherProgIds = {kControlClassName};
    return entry;
}

automation::ClassRegistration PropPageEntry(const std::filesystem::path& path) {
    automation::ClassRegistration entry;
    entry.clsid = kPropPageClsid;
    entry.description = kPropPageTypeName;
    entry.library = path;
    // The page's entry clears the threading model, while the control's entry keeps whatever
    // ClassRegistration sets.
    entry.threadingModel.clear();
    return entry;
}

const std::string kTypeLibKey = std::string("TypeLib\\") + kLibraryId;

bool RegisterTypeLibrary(const std::filesystem::path& path) {
    const std::string version = kTypeLibKey + "\\" + kLibraryVersion;
    // Each step is written as call && ok, so every value is still attempted after an earlier one
    // fails; ok && call would skip the rest once ok is false.
    bool ok = registry::SetValue(version, "", kLibraryHelpString);
    ok = registry::SetValue(version + "\\FLAGS", "", "2") && ok;  // a control library
    ok = registry::SetValue(version + "\\0\\linux", "", path.string()) && ok;
    ok = registry::SetValue(version + "\\HELPDIR", "", path.parent_path().string()) && ok;
    const std::pair<const char*, const char*> interfaces[] = {{kDispatchInterfaceId, "_DKVRUtil"},
                                                              {kEventInterfaceId, "_DKVRUtilEvents"}};
    for (const auto& [iid, name] : interfaces) {
        const std::string key = std::string("Interface\\") + iid;
        ok = registry::SetValue(key, "", name) && ok;
        ok = registry::SetValue(key + "\\ProxyStubClsid32", "", "{00020420-0000-0000-C000-000000000046}") && ok;
        ok = registry::SetValue(key + "\\TypeLib", "", kLibraryId) && ok;
        ok = registry::SetValue(key + "\\TypeLib", "Version", kLibraryVersion) && ok;
    }
    return ok;
}

// Deletes the library's tree and then both interface keys, trying each deletion even when one
// fails.
bool UnregisterTypeLibrary() {
    bool ok = registry::DeleteTree(kTypeLibKey);
    ok = registry::DeleteTree(std::string("Interface\\") + kDispatchInterfaceId) && ok;
    return registry::DeleteTree(std::string("Interface\\") + kEventInterfaceId) && ok;
}

bool RegisterClasses(const std::filesystem::path& path) {
    automation::ClassRegistration control = ControlEntry(path);
    // If the base class registration fails, none of the extra keys are written.
    if (!automation::RegisterInprocClass(control)) return false;
    const std::string key = std::string("CLSID\\") + kControlClsid;
    bool ok = registry::SetValue(key + "\\ToolboxBitmap32", "", path.string() + ", 1");
    ok = registry::SetValue(key + "\\MiscStatus", "", "0") && ok;
    // kMiscStatus is stored as decimal text: 0x20491 becomes "132241".
    ok = registry::SetValue(key + "\\MiscStatus\\1", "", std::to_string(CKVRUtilCtrl::kMiscStatus)) && ok;
    ok = registry::SetValue(key + "\\Control", "", "") && ok;
    ok = registry::SetValue(key + "\\TypeLib", "", kLibraryId) && ok;
    ok = registry::SetValue(key + "\\Version", "", kControlVersion) && ok;

    // The page has no name of its own in the registry, only its class key.
    const std::string page = std::string("CLSID\\") + kPropPageClsid;
    ok = registry::SetValue(page, "", kPropPageTypeName) && ok;
    ok = registry::SetValue(page + "\\InprocServer32", "", path.string()) && ok;
    return ok;
}

}  // namespace
}  // namespace kvrutil

extern "C" {

// Registers the type library first. If that fails, it returns kSelfRegTypeLib and registers no
// class; a class failure returns kSelfRegClass instead.
automation::HResult DllRegisterServer() {
    std::filesystem::path path = kvrutil::OwnPath();
    if (path.empty() || !kvrutil::RegisterTypeLibrary(path)) return automation::kSelfRegTypeLib;
    return kvrutil::RegisterClasses(path) ? automation::kOk : automation::kSelfRegClass;
}

automation::HResult DllUnregisterServer() {
    // A type library failure returns at once and leaves both class entries registered; otherwise
    // both classes are attempted.
    if (!kvrutil::UnregisterTypeLibrary()) return automation::kSelfRegTypeLib;
    bool ok = automation::UnregisterInprocClass(kvrutil::ControlEntry({}));
    ok = automation::UnregisterInprocClass(kvrutil::PropPageEntry({})) && ok;
    return ok ? automation::kOk : automation::kSelfRegClass;
}

automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory) {
    // A null out-pointer gets kFail. Otherwise the out-pointer is cleared first, so every failure
    // leaves it null.
    if (factory == nullptr) return automation::kFail;
    *factory = nullptr;
    if (clsid == nullptr) return automation::kClassNotAvailable;
    // Function-local statics: every caller gets a pointer to the same factory, and it lives until
    // the process ends.
    static kvrutil::ControlFactory control;
    static kvrutil::PropPageFactory page;
    // The comparison ignores case, so an identifier in lower or upper hex selects the same class.
    if (::strcasecmp(clsid, kvrutil::kControlClsid) == 0) {
        *factory = &control;
    } else if (::strcasecmp(clsid, kvrutil::kPropPageClsid) == 0) {
        *factory = &page;
    } else {
        return automation::kClassNotAvailable;
    }
    return automation::kOk;
}

automation::HResult DllCanUnloadNow() {
    // Reports kOk only when no control and no property page is alive; otherwise kFalse.
    bool idle = kvrutil::CKVRUtilCtrl::LiveObjects() == 0 && kvrutil::CKVRUtilPropPage::s_live.load() == 0;
    return idle ? automation::kOk : automation::kFalse;
}

}  // extern "C"
