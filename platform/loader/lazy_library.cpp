/*
 * Opens shared libraries on demand and resolves their functions, turning every loader failure into
 * automation error 48 with the loader's own reason.
 */
#include "platform/loader/lazy_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/automation/automation_error.h"

namespace loader {
namespace {

[[noreturn]] void Fail(const char* soname) {
    // dlerror may give null when no message is pending; the fixed text is used then.
    const char* why = ::dlerror();
    throw automation::AutomationError(48, std::string("Error in loading DLL: ") + soname + ": " +
                                              (why != nullptr ? why : "cannot be loaded"));
}

}  // namespace

void* Open(const char* soname) {
    // Kept to itself: its names never stand in for another library's.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) Fail(soname);
    return library;
}

void* Function(void* library, const char* soname, const char* name) {
    ::dlerror();
    // The dlerror call just before clears any stale message, so a failure reports this lookup's
    // reason.
    void* function = ::dlsym(library, name);
    if (function == nullptr) Fail(soname);
    return function;
}

}  // namespace loader
