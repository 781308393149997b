/*
 * Writes and removes the class-registry entries of an in-process server, and answers class
 * requests for a library that serves one class. RegisterInprocClass and UnregisterInprocClass go
 * through the registry store one key at a time and keep going after a failed write or delete, so
 * every key is still attempted and a failure shows only in the returned flag. SingleClassServer
 * holds one ClassRegistration and one Factory; its three methods are the bodies the entry-point
 * macro exports, and GetClassObject hands out the address of the member factory, which lives as
 * long as the server.
 */
#include "platform/automation/class_registration.h"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/registry/registry.h"

namespace automation {
namespace {

// Lowers each byte with tolower under the C locale before comparing, so only plain letter case is
// ignored; texts of different lengths never match.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// dladdr names the file that mapped the address; weakly_canonical resolves links where the path
// exists, and absolute is the fallback when that fails. Any failure gives an empty path.
std::filesystem::path ModulePath(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::weakly_canonical(info.dli_fname, ec);
    if (ec) path = std::filesystem::absolute(info.dli_fname, ec);
    return ec ? std::filesystem::path() : path;
}

bool RegisterInprocClass(const ClassRegistration& e) {
    if (e.clsid.empty() || e.progId.empty() || e.library.empty()) return false;
    const std::string classKey = "CLSID\\" + e.clsid;
    bool ok = true;
    // Putting the call before "&& ok" makes every SetValue run even after ok has turned false.
    auto name = [&](const std::string& progId) {
        ok = registry::SetValue(progId, "", e.description) && ok;
        ok = registry::SetValue(progId + "\\CLSID", "", e.clsid) && ok;
    };
    name(e.progId);
    for (const std::string& other : e.otherProgIds) name(other);
    ok = registry::SetValue(classKey, "", e.description) && ok;
    ok = registry::SetValue(classKey + "\\ProgID", "", e.progId) && ok;
    ok = registry::SetValue(classKey + "\\InprocServer32", "", e.library.string()) && ok;
    if (!e.threadingModel.empty()) {
        ok = registry::SetValue(classKey + "\\InprocServer32", "ThreadingModel", e.threadingModel) && ok;
    }
    return ok;
}

bool UnregisterInprocClass(const ClassRegistration& e) {
    if (e.clsid.empty()) return false;
    const std::string classKey = "CLSID\\" + e.clsid;
    if (registry::KeyExists(classKey + "\\InprocServer")) {
        // A 16-bit server shares the class: leave it and the names in place.
        bool ok = registry::DeleteTree(classKey + "\\InprocServer32");
        return registry::DeleteTree(classKey + "\\ToolboxBitmap32") && ok;
    }
    bool ok = registry::DeleteTree(classKey);
    // A name now owned by another class is not ours to remove.
    auto drop = [&](const std::string& progId) {
        if (progId.empty()) return;
        auto owner = registry::GetValue(progId + "\\CLSID");
        // A missing or empty CLSID value still lets the name go; only another class's identifier,
        // compared without case, keeps it.
        if (owner && !owner->empty() && !SameText(*owner, e.clsid)) return;
        ok = registry::DeleteTree(progId) && ok;
    };
    drop(e.progId);
    for (const std::string& other : e.otherProgIds) drop(other);
    return ok;
}

SingleClassServer::SingleClassServer(ClassRegistration entry, std::function<std::shared_ptr<Dispatch>()> create)
    : m_entry(std::move(entry)), m_factory(std::move(create)) {}

HResult SingleClassServer::Register() const {
    // An empty library path would register a server nobody can load, so it fails before any key is
    // written.
    if (m_entry.library.empty()) return kSelfRegClass;
    return RegisterInprocClass(m_entry) ? kOk : kSelfRegClass;
}

HResult SingleClassServer::Unregister() const { return UnregisterInprocClass(m_entry) ? kOk : kSelfRegClass; }

HResult SingleClassServer::GetClassObject(const char* clsid, ClassFactory** factory) {
    if (factory == nullptr) return kFail;
    *factory = nullptr;
    // Compared without case because the hex digits in braces may be written in either case.
    if (clsid == nullptr || ::strcasecmp(clsid, m_entry.clsid.c_str()) != 0) return kClassNotAvailable;
    *factory = &m_factory;
    return kOk;
}

}  // namespace automation
