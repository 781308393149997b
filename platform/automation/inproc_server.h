#pragma once
// The contract between CreateObject and an in-process server library. Every
// such library exports, with C linkage:
//
//   automation::HResult DllRegisterServer();
//   automation::HResult DllUnregisterServer();
//   automation::HResult DllGetClassObject(const char* clsid, automation::ClassFactory** factory);
//   automation::HResult DllCanUnloadNow();
//
// clsid is the class identifier text in braces, as the registry holds it; the
// factory stays owned by the library. Registration writes the class entries
// into the registry store (platform/registry) with the library's own path.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/dispatch.h"

namespace automation {

using HResult = int32_t;
inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kClassNotAvailable = static_cast<HResult>(0x80040111);
inline constexpr HResult kSelfRegTypeLib = static_cast<HResult>(0x80040200);
inline constexpr HResult kSelfRegClass = static_cast<HResult>(0x80040201);

class ClassFactory {
public:
    virtual ~ClassFactory() = default;
    virtual std::shared_ptr<Dispatch> CreateInstance() = 0;
};

using DllGetClassObjectFn = HResult (*)(const char* clsid, ClassFactory** factory);
using DllEntryFn = HResult (*)();

}  // namespace automation
