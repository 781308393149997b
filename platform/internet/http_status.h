#pragma once
// HTTP status codes as people read them: "HTTP 404 Not Found". A status of
// 400 or more is a failure the server answered with; the controls record it
// and the hosts and messages name it.

#include <string>

#include "platform/automation/automation_error.h"

namespace internet {

inline constexpr long kFirstFailureStatus = 400;

// True for a status the server answered with that is not a success.
inline bool IsFailureStatus(long status) { return status >= kFirstFailureStatus; }

// "HTTP 404 Not Found"; "HTTP 599" for a code without a standard name.
std::string DescribeStatus(long status);

// The failure of a report whose server answered with a failure status: the
// error page is no report, so nothing of it is drawn. 53 for a page that is
// gone (404, 410), 75 otherwise.
automation::AutomationError ReportAnswerError(const std::string& url, long status);

}  // namespace internet
