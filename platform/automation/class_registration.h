#pragma once
// Self-registration for in-process servers: the class entries every library
// writes from its DllRegisterServer and removes from its DllUnregisterServer,
// in the usual layout of the class registry:
//
//   <ProgID>                                   (default) description
//   <ProgID>\CLSID                             (default) {clsid}
//   CLSID\{clsid}                              (default) description
//   CLSID\{clsid}\ProgID                       (default) <ProgID>
//   CLSID\{clsid}\InprocServer32               (default) library path, ThreadingModel
//
// Further names by which hosts create the same class get the first two keys.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/inproc_server.h"

namespace automation {

struct ClassRegistration {
    std::string clsid;        // text in braces
    std::string progId;       // the class's own ProgID
    std::string description;  // user type name
    std::filesystem::path library;
    std::string threadingModel = "Apartment";  // empty: no ThreadingModel value
    std::vector<std::string> otherProgIds;     // more names that create this class
};

// The absolute path of the shared library (or program) that holds `address`,
// e.g. the address of the caller's own DllRegisterServer. Empty when unknown.
std::filesystem::path ModulePath(const void* address);

// Writes the entries; false when the registry cannot be written.
bool RegisterInprocClass(const ClassRegistration& entry);

// Removes the entries. When the class key also holds a 16-bit "InprocServer"
// key, only this library's InprocServer32 (and ToolboxBitmap32) keys go and
// the names stay; otherwise the whole class key and every ProgID tree goes.
// Keys that are already missing count as success.
bool UnregisterInprocClass(const ClassRegistration& entry);

// A library that serves exactly one class: the bodies of its entry points.
// `factory` makes the object; `entry` names the class (its library field is
// must name the library itself (ModulePath)).
class SingleClassServer {
public:
    SingleClassServer(ClassRegistration entry, std::function<std::shared_ptr<Dispatch>()> create);

    HResult Register() const;
    HResult Unregister() const;
    HResult GetClassObject(const char* clsid, ClassFactory** factory);

private:
    class Factory final : public ClassFactory {
    public:
        explicit Factory(std::function<std::shared_ptr<Dispatch>()> create) : m_create(std::move(create)) {}
        std::shared_ptr<Dispatch> CreateInstance() override { return m_create(); }

    private:
        std::function<std::shared_ptr<Dispatch>()> m_create;
    };

    ClassRegistration m_entry;
    Factory m_factory;
};

}  // namespace automation

// Exports the four entry points of a library that serves one class, given the
// function that returns its SingleClassServer. Its objects may outlive any
// call we could count, so such a library stays loaded.
#define TESSERA_SINGLE_CLASS_ENTRY_POINTS(serverFunction)                                                  \
    extern "C" {                                                                                          \
    automation::HResult DllRegisterServer() { return serverFunction().Register(); }                       \
    automation::HResult DllUnregisterServer() { return serverFunction().Unregister(); }                   \
    automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory) {        \
        return serverFunction().GetClassObject(clsid, factory);                                           \
    }                                                                                                     \
    automation::HResult DllCanUnloadNow() { return automation::kFalse; }                                  \
    }
