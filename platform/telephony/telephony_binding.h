#pragma once
// The run-time binding to a telephony provider library. The library is
// loaded by name the first time any operation needs it; each operation is
// looked up by its exact name the first time it is called. A library that
// cannot be loaded, or an operation it does not export, is remembered as
// missing and answers kTelOperationUnavailable from then on, so a machine
// without a provider simply has no lines. Nothing is looked up twice and the
// library is never unloaded.

#include <array>
#include <mutex>
#include <string>

#include "platform/telephony/telephony_api.h"

namespace telephony {

enum class Operation { kInitializeEx, kNegotiateAPIVersion, kOpen, kGetDevCaps };
inline constexpr size_t kOperationCount = 4;

enum class BindState { kUnset, kBound, kMissing };

class Binding {
public:
    // libraryName is handed to the loader as it is: a path, or a bare name
    // searched on the library path.
    explicit Binding(std::string libraryName);
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    int32_t lineInitializeExA(TelLineApp* lineApp, void* instance, TelLineCallback callback,
                              const char* friendlyAppName, uint32_t* numDevs, uint32_t* apiVersion,
                              TelInitializeExParams* params);
    int32_t lineNegotiateAPIVersion(TelLineApp lineApp, uint32_t deviceId, uint32_t apiLowVersion,
                                    uint32_t apiHighVersion, uint32_t* apiVersion, TelExtensionId* extensionId);
    int32_t lineOpenA(TelLineApp lineApp, uint32_t deviceId, TelLine* line, uint32_t apiVersion,
                      uint32_t extVersion, uintptr_t callbackInstance, uint32_t privileges, uint32_t mediaModes,
                      const void* callParams);
    int32_t lineGetDevCapsA(TelLineApp lineApp, uint32_t deviceId, uint32_t apiVersion, uint32_t extVersion,
                            TelLineDevCaps* devCaps);

    const std::string& LibraryName() const { return m_libraryName; }
    // Unset until the first call; kMissing when the library failed to load.
    BindState LibraryState() const;
    BindState OperationState(Operation operation) const;

private:
    // The operation's address, or nullptr when it is missing.
    void* Resolve(Operation operation);

    const std::string m_libraryName;
    mutable std::mutex m_mutex;
    BindState m_libraryState = BindState::kUnset;
    void* m_library = nullptr;
    std::array<BindState, kOperationCount> m_states{};
    std::array<void*, kOperationCount> m_addresses{};
};

// The provider library this process binds to: the telephonyLibrary setting,
// or else the provider shipped next to the platform library.
std::string DefaultProviderPath();

// The one binding of the process, made on first use from the settings in
// force then and shared by every control object.
Binding& ProcessBinding();

}  // namespace telephony
