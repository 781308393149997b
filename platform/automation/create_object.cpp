#include "platform/automation/create_object.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/automation/inproc_server.h"
#include "platform/registry/registry.h"

namespace automation {
namespace {

// Loaded servers stay loaded for the life of the process: objects they made
// may outlive the call that created them, and their code must stay mapped.
void* LoadServer(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) loaded.emplace(path, handle);
    return handle;
}

}  // namespace

std::shared_ptr<Dispatch> CreateObject(std::string_view progId) {
    // A name is one key: a '\' would let the caller walk elsewhere in the registry.
    if (progId.empty() || progId.find('\\') != std::string_view::npos) throw AutomationError::CantCreateObject();

    const registry::Snapshot classes;
    std::optional<std::string> clsid = classes.GetValue(std::string(progId) + "\\CLSID");
    if (!clsid || clsid->empty() || clsid->find('\\') != std::string::npos) throw AutomationError::CantCreateObject();
    std::optional<std::string> library = classes.GetValue("CLSID\\" + *clsid + "\\InprocServer32");
    // Only absolute paths: a relative one would load whatever the current
    // folder or the library search path happens to offer under that name.
    if (!library || library->empty() || (*library)[0] != '/') throw AutomationError::CantCreateObject();

    void* handle = LoadServer(*library);
    if (handle == nullptr) throw AutomationError::CantCreateObject();
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (getClassObject == nullptr) throw AutomationError::CantCreateObject();

    ClassFactory* factory = nullptr;
    if (getClassObject(clsid->c_str(), &factory) != kOk || factory == nullptr) {
        throw AutomationError::CantCreateObject();
    }
    std::shared_ptr<Dispatch> object;
    try {
        object = factory->CreateInstance();
    } catch (const AutomationError&) {
        throw;  // the class's own reason is more useful than a generic one
    } catch (const std::bad_alloc&) {
        throw AutomationError::OutOfMemory();
    } catch (const std::exception&) {
        throw AutomationError::CantCreateObject();
    }
    if (!object) throw AutomationError::CantCreateObject();
    return object;
}

}  // namespace automation
