#pragma once
// HTTP status codes as people read them: "HTTP 404 Not Found". A status of
// 400 or more is a failure the server answered with; the controls record it
// and the hosts and messages name it.

#include <string>

namespace internet {

inline constexpr long kFirstFailureStatus = 400;

// True for a status the server answered with that is not a success.
inline bool IsFailureStatus(long status) { return status >= kFirstFailureStatus; }

// "HTTP 404 Not Found"; "HTTP 599" for a code without a standard name.
std::string DescribeStatus(long status);

}  // namespace internet
