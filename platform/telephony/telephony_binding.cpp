/*
 * Binds lazily to a telephony provider library. Each public line method gets its operation's
 * address from Resolve and forwards every argument unchanged, or answers kTelOperationUnavailable
 * when the address is missing. Resolve works under the mutex. It loads the library on the first
 * call of any operation and looks up each symbol on that operation's first call. It stores the
 * address and its state, so later calls only read the arrays. DefaultProviderPath picks the
 * library name, and ProcessBinding builds the process-wide Binding from it on first use.
 */
#include "platform/telephony/telephony_binding.h"

#include <dlfcn.h>

#include "platform/automation/class_registration.h"
#include "platform/settings/settings.h"

namespace telephony {
namespace {

// Looked for in the folder of the library that contains this code.
constexpr const char* kProviderFileName = "libtessera_modem_provider.so";

// The order must match the Operation enum, because Resolve indexes this array by the enum value.
constexpr std::array<const char*, kOperationCount> kNames = {"lineInitializeExA", "lineNegotiateAPIVersion",
                                                             "lineOpenA", "lineGetDevCapsA"};

// Casts a dlsym address to the function-pointer type taken from the prototypes in telephony_api.h.
// The provider's export must have exactly that signature.
template <typename Fn>
Fn As(void* address) {
    return reinterpret_cast<Fn>(address);
}

}  // namespace

// Nothing is loaded here; the library is opened on the first operation call.
Binding::Binding(std::string libraryName) : m_libraryName(std::move(libraryName)) {}

// The library state is settled once. If the name is empty or dlopen fails, every operation
// resolved later skips dlsym and becomes kMissing. The mutex keeps two threads from loading the
// library or looking up a symbol at the same time.
void* Binding::Resolve(Operation operation) {
    const auto index = static_cast<size_t>(operation);
    std::lock_guard lock(m_mutex);
    if (m_states[index] == BindState::kUnset) {
        if (m_libraryState == BindState::kUnset) {
            // Kept for the life of the process: the provider holds open lines.
            m_library = m_libraryName.empty() ? nullptr : ::dlopen(m_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
            m_libraryState = m_library != nullptr ? BindState::kBound : BindState::kMissing;
        }
        // Example: if the library loads but does not export "lineOpenA", only kOpen becomes
        // kMissing and returns kTelOperationUnavailable, while the other three operations still
        // work.
        void* address = m_library != nullptr ? ::dlsym(m_library, kNames[index]) : nullptr;
        m_addresses[index] = address;
        m_states[index] = address != nullptr ? BindState::kBound : BindState::kMissing;
    }
    return m_addresses[index];
}

BindState Binding::LibraryState() const {
    // The lock is needed because Resolve may be writing these fields on another thread.
    std::lock_guard lock(m_mutex);
    return m_libraryState;
}

BindState Binding::OperationState(Operation operation) const {
    std::lock_guard lock(m_mutex);
    return m_states[static_cast<size_t>(operation)];
}

int32_t Binding::lineInitializeExA(TelLineApp* lineApp, void* instance, TelLineCallback callback,
                                   const char* friendlyAppName, uint32_t* numDevs, uint32_t* apiVersion,
                                   TelInitializeExParams* params) {
    void* address = Resolve(Operation::kInitializeEx);
    // No argument is checked here; pointers reach the provider exactly as the caller passed them.
    if (address == nullptr) return kTelOperationUnavailable;
    return As<LineInitializeExFn>(address)(lineApp, instance, callback, friendlyAppName, numDevs, apiVersion,
                                           params);
}

int32_t Binding::lineNegotiateAPIVersion(TelLineApp lineApp, uint32_t deviceId, uint32_t apiLowVersion,
                                         uint32_t apiHighVersion, uint32_t* apiVersion,
                                         TelExtensionId* extensionId) {
    void* address = Resolve(Operation::kNegotiateAPIVersion);
    if (address == nullptr) return kTelOperationUnavailable;
    return As<LineNegotiateAPIVersionFn>(address)(lineApp, deviceId, apiLowVersion, apiHighVersion, apiVersion,
                                                  extensionId);
}

int32_t Binding::lineOpenA(TelLineApp lineApp, uint32_t deviceId, TelLine* line, uint32_t apiVersion,
                           uint32_t extVersion, uintptr_t callbackInstance, uint32_t privileges,
                           uint32_t mediaModes, const void* callParams) {
    void* address = Resolve(Operation::kOpen);
    if (address == nullptr) return kTelOperationUnavailable;
    return As<LineOpenFn>(address)(lineApp, deviceId, line, apiVersion, extVersion, callbackInstance, privileges,
                                   mediaModes, callParams);
}

int32_t Binding::lineGetDevCapsA(TelLineApp lineApp, uint32_t deviceId, uint32_t apiVersion, uint32_t extVersion,
                                 TelLineDevCaps* devCaps) {
    void* address = Resolve(Operation::kGetDevCaps);
    if (address == nullptr) return kTelOperationUnavailable;
    return As<LineGetDevCapsFn>(address)(lineApp, deviceId, apiVersion, extVersion, devCaps);
}

// A non-empty telephonyLibrary setting wins and is passed to the loader as written. Otherwise
// ModulePath finds the file holding this function, and the provider name is joined to its folder:
// a module at /a/lib/x.so gives /a/lib/libtessera_modem_provider.so. An empty module path yields
// an empty name, which the Binding treats as a missing library.
std::string DefaultProviderPath() {
    const std::string& configured = settings::Current().telephonyLibrary;
    if (!configured.empty()) return configured;
    std::filesystem::path self = automation::ModulePath(reinterpret_cast<const void*>(&DefaultProviderPath));
    if (self.empty()) return {};
    return (self.parent_path() / kProviderFileName).string();
}

Binding& ProcessBinding() {
    // A function-local static is built once, with thread-safe initialisation. It uses the settings
    // in force at that first call; later setting changes do not reach it.
    static Binding binding(DefaultProviderPath());
    return binding;
}

}  // namespace telephony
