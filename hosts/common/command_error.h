#pragma once
// A failure the command line reports in its own words, in the GNU form
// "tessera: WHAT: why", with the exit status it ends the run with.

#include <stdexcept>
#include <string>

namespace cli {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

class CommandError : public std::runtime_error {
public:
    explicit CommandError(const std::string& message, int status = kExitFailed)
        : std::runtime_error(message), m_status(status) {}
    int Status() const { return m_status; }

private:
    int m_status;
};

// "WHAT: <the system's reason for errno>".
std::string SystemReason(const std::string& what, int error);

}  // namespace cli
