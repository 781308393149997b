/*
 * Answers a scripting host's safety questions for the page control from two process-wide 16-bit
 * switches, which a static start-up object sets to true when the library loads. Each answer first
 * maps the asked interface's identifier to a group (scripting, initialising or other) by comparing
 * its text form. The scripting group is tied to the caller bit and the initialising group to the
 * data bit; any other interface is refused with kNoInterface.
 */
#include "pagecontrol/host/object_safety.h"

#include <string>

namespace tessera {

const automation::Guid kIidObjectSafety = *automation::Guid::Parse("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");

namespace basSafeCtl {
int16_t g_safeForScripting = 0;
int16_t g_safeForInitializing = 0;

namespace {
constexpr int16_t kTrue = -1;

// Library start-up: runs when the library is loaded, before any control starts.
struct StartUp {
    // Runs during the library's static initialisation, so both switches are already set before any
    // query can read them.
    StartUp() {
        g_safeForScripting = kTrue;
        g_safeForInitializing = kTrue;
    }
} startUp;
}  // namespace
}  // namespace basSafeCtl

namespace {

enum class Group { Scripting, Initialising, Other };

// Interfaces are recognised by their identifier text, upper case in braces.
Group GroupOf(const automation::Guid& riid) {
    const std::string text = automation::GuidToText(riid);
    if (text == "{00020400-0000-0000-C000-000000000046}") return Group::Scripting;  // IDispatch
    if (text == "{0000010A-0000-0000-C000-000000000046}" ||                         // IPersistStorage
        text == "{00000109-0000-0000-C000-000000000046}" ||                         // IPersistStream
        text == "{37D84F60-42CB-11CE-8135-00AA004BB851}") {                         // IPersistPropertyBag
        return Group::Initialising;
    }
    return Group::Other;
}

}  // namespace

automation::HResult IObjectSafety_GetInterfaceSafetyOptions(const automation::Guid* riid,
                                                            uint32_t* pdwSupportedOptions,
                                                            uint32_t* pdwEnabledOptions) {
    // Written before the null check, so a caller passing a null riid still learns both supported
    // bits.
    if (pdwSupportedOptions != nullptr) *pdwSupportedOptions = kSafeForUntrustedCaller | kSafeForUntrustedData;
    // With no interface named, the enabled options are left untouched and the call succeeds.
    if (riid == nullptr) return automation::kOk;
    switch (GroupOf(*riid)) {
        case Group::Scripting:
            if (pdwEnabledOptions != nullptr) {
                *pdwEnabledOptions = basSafeCtl::g_safeForScripting ? kSafeForUntrustedCaller : 0;
            }
            return automation::kOk;
        case Group::Initialising:
            if (pdwEnabledOptions != nullptr) {
                *pdwEnabledOptions = basSafeCtl::g_safeForInitializing ? kSafeForUntrustedData : 0;
            }
            return automation::kOk;
        case Group::Other:
            break;
    }
    return automation::kNoInterface;
}

automation::HResult IObjectSafety_SetInterfaceSafetyOptions(const automation::Guid* riid, uint32_t dwOptionsSetMask,
                                                            uint32_t dwEnabledOptions) {
    if (riid == nullptr) return automation::kOk;
    // Only the bits both set in the mask and enabled count: mask 3 with options 1 gives 1, while
    // mask 3 with options 3 gives 3.
    const uint32_t request = dwOptionsSetMask & dwEnabledOptions;
    switch (GroupOf(*riid)) {
        case Group::Scripting:
            // The request must be exactly the caller bit: 1 succeeds, but 3 or 0 fail, as does a
            // cleared switch.
            if (request != kSafeForUntrustedCaller || !basSafeCtl::g_safeForScripting) return automation::kFail;
            return automation::kOk;
        case Group::Initialising:
            // Likewise only exactly the data bit (2) is accepted here.
            if (request != kSafeForUntrustedData || !basSafeCtl::g_safeForInitializing) return automation::kFail;
            return automation::kOk;
        case Group::Other:
            break;
    }
    return automation::kNoInterface;
}

}  // namespace tessera
