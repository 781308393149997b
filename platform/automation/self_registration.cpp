/*
 * Registers the shipped server libraries of the folder this code was loaded from, unless the
 * registry already points at them. RegisterShippedServers does nothing when the settings name a
 * registry file; otherwise RegisterShippedServersHere checks the registry with
 * ServersRegisteredFrom, calls each library's DllRegisterServer through CallRegistrationEntry, and
 * checks again. RegistrationHint builds the message that tells a user how to register the
 * libraries by hand.
 */
#include "platform/automation/self_registration.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "platform/automation/class_registration.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"

namespace automation {
namespace {

std::filesystem::path Canonical(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    // On failure the path is returned unchanged rather than emptied.
    return ec ? path : canonical;
}

}  // namespace

const std::vector<std::string>& ShippedServerFiles() {
    // The libraries with DllRegisterServer; the others in the folder
    // (pictures, merging, the modem provider) are linked or bound by name.
    static const std::vector<std::string> files = {"libtessera.so", "libkvrutil.so", "libkvrpdf.so", "libanx417.so"};
    return files;
}

std::filesystem::path ServerFolder() {
    // The address of this function finds the library that holds this code, so the folder is the
    // one it was loaded from.
    std::filesystem::path self = ModulePath(reinterpret_cast<const void*>(&ServerFolder));
    return self.empty() ? self : self.parent_path();
}

HResult CallRegistrationEntry(const std::filesystem::path& library, bool unregister, std::string& why) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(library, ec).string();
    // Registered libraries stay loaded, as their static objects expect.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = "cannot load " + path + ": " + (error != nullptr ? error : "unknown reason");
        return kFail;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto call = reinterpret_cast<DllEntryFn>(::dlsym(handle, entry));
    if (call == nullptr) {
        why = path + " has no " + entry;
        // A library that loads but lacks the entry reports class-not-available, which keeps it
        // apart from a load failure.
        return kClassNotAvailable;
    }
    HResult result = call();
    if (result != kOk) {
        char code[16];
        // kSelfRegClass, for example, prints as 0x80040201.
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        why = std::string(entry) + " of " + path + " failed: " + code;
    }
    return result;
}

bool ServersRegisteredFrom(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> wanted;
    // Each expected path is canonicalised, while the registry value is compared exactly as stored,
    // so it must hold that same canonical path to count.
    for (const std::string& file : ShippedServerFiles()) wanted.push_back(Canonical(folder / file));
    std::vector<bool> found(wanted.size(), false);
    // A library counts as found when the InprocServer32 of any class key names it; each file needs
    // only one class.
    for (const std::string& clsid : registry::SubKeys("CLSID")) {
        auto library = registry::GetValue("CLSID\\" + clsid + "\\InprocServer32");
        if (!library || library->empty()) continue;
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (!found[i] && wanted[i] == std::filesystem::path(*library)) found[i] = true;
        }
    }
    for (bool f : found) {
        if (!f) return false;
    }
    return true;
}

SelfRegistration RegisterShippedServers() {
    // A non-empty registryFile setting returns kNotMine without reading the registry or loading
    // any library.
    if (!settings::Current().registryFile.empty()) return SelfRegistration::kNotMine;
    return RegisterShippedServersHere();
}

SelfRegistration RegisterShippedServersHere() {
    const std::filesystem::path folder = ServerFolder();
    if (folder.empty()) return SelfRegistration::kFailed;
    if (ServersRegisteredFrom(folder)) return SelfRegistration::kCurrent;
    bool ok = true;
    for (const std::string& file : ShippedServerFiles()) {
        std::string why;
        // Registration writes each class's entries with the library's own
        // path, over those of a folder the product has moved from.
        ok = CallRegistrationEntry(folder / file, false, why) == kOk && ok;
    }
    return ok && ServersRegisteredFrom(folder) ? SelfRegistration::kRegistered : SelfRegistration::kFailed;
}

std::string RegistrationHint() {
    std::string folder = ServerFolder().string();
    // An unknown folder prints as FOLDER in the suggested command.
    if (folder.empty()) folder = "FOLDER";
    const std::string file = registry::File().string();
    std::string hint = "the class registry read was " + file + "; register the libraries with: tessera-regsvr --registry " +
                       file;
    for (const std::string& server : ShippedServerFiles()) hint += " " + folder + "/" + server;
    return hint;
}

}  // namespace automation
