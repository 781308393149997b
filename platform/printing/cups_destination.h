#pragma once
// A queue reached through the scheduler that serves it: the destination, a
// connection of its own and what the queue says about itself. For the
// printing layer's own use.

#include <cups/cups.h>

#include <memory>
#include <string>

namespace printing::detail {

class CupsDestination {
public:
    // Null when there is no such queue or it cannot be reached; the reason
    // is kept as the last print error.
    static std::unique_ptr<CupsDestination> Connect(const std::string& name);
    ~CupsDestination();
    CupsDestination(const CupsDestination&) = delete;
    CupsDestination& operator=(const CupsDestination&) = delete;

    cups_dest_t* Dest() const { return m_dest; }
    http_t* Http() const { return m_http; }
    cups_dinfo_t* Info() const { return m_info; }

    // Drops the connection (ending any request half sent) and makes a new one.
    bool Reconnect();

private:
    CupsDestination() = default;
    bool Open();

    cups_dest_t* m_dest = nullptr;
    http_t* m_http = nullptr;
    cups_dinfo_t* m_info = nullptr;
};

}  // namespace printing::detail
