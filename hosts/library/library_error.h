#pragma once
// How a failure inside the library reaches its caller: one tessera_error
// with the automation error's number and text, the report line, command
// word and field when one line failed, and the explanation the command line
// gives. Every failure passes through here, worded by the control's one
// failure path (pagecontrol/render/report_failure.h), never read back from
// a message box.

#include <string_view>

#include "include/tessera/tessera.h"
#include "pagecontrol/render/report_failure.h"
#include "platform/automation/automation_error.h"

namespace library {

// A new error for the caller (freed by tessera_error_free). recorded: the
// failure the control recorded during the call, if any, used when it is
// the one error stands for; else the error's own (a LineError keeps its
// line). source names the report in the
// explanation, as the command line names it before a line number.
tessera_error* NewError(const automation::AutomationError& error, const tessera::ReportFailure* recorded,
                        std::string_view source);

}  // namespace library
