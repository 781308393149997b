#pragma once
// The error every failing call carries up to the automation boundary: an
// automation error number and its description, as scripting hosts show them.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace automation {

class AutomationError : public std::runtime_error {
public:
    AutomationError(int32_t number, std::string description);

    int32_t Number() const noexcept { return m_number; }
    const std::string& Description() const noexcept { return m_description; }

    // The errors the controls raise, with their usual texts.
    static AutomationError InvalidCall();          // 5
    static AutomationError Overflow();             // 6
    static AutomationError OutOfMemory();          // 7
    static AutomationError SubscriptOutOfRange();  // 9
    static AutomationError TypeMismatch();         // 13
    static AutomationError BadFileName();          // 52
    static AutomationError FileNotFound();         // 53
    static AutomationError PermissionDenied();     // 70
    static AutomationError PathFileAccess();       // 75
    static AutomationError PathNotFound();         // 76
    static AutomationError CantCreateObject();     // 429
    static AutomationError NotSupported();         // 438
    static AutomationError WrongArgumentCount();   // 450

private:
    int32_t m_number;
    std::string m_description;
};

}  // namespace automation
