#pragma once
// The automation error number a call fails with, 0 when it succeeds.

#include "platform/automation/automation_error.h"

inline int ErrorOf(auto&& call) {
    try {
        call();
    } catch (const automation::AutomationError& e) {
        return e.Number();
    }
    return 0;
}
