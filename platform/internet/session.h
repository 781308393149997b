#pragma once
// HTTP downloads for the controls. A session carries the caller's user agent;
// a URL opened in it is a remote file that is read in steps of any size. The
// steps are taken from what already arrived, so many small reads cost no more
// socket work than a few large ones.
//
// Every request goes to the origin: caches along the way are asked to
// revalidate. Proxies come from the usual environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy). Redirects are followed up to a bound;
// TLS peers are verified. Only http and https are reachable, before and after
// a redirect: a report's URL must not make the control read local files or
// talk other protocols. The connect and stall timeouts and the whole-transfer
// deadline (counted from the request, in wall time) are settings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/automation_error.h"

namespace internet {

// A failure of the network side (bad URL, refused connection, timeout, a
// connection that broke off). The number is the one the system's internet
// library gave such failures, as an automation error number.
class InternetError : public automation::AutomationError {
public:
    using automation::AutomationError::AutomationError;
};

inline constexpr int kMaxRedirects = 10;

class RemoteFile {
public:
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;
    ~RemoteFile();

    // Copies up to maxBytes of the body into buffer and returns how many;
    // 0 means the body has ended. Waits for the network only when nothing is
    // left of what arrived. Raises InternetError when the transfer fails.
    size_t Read(char* buffer, size_t maxBytes);

    // The status of the final answer (after redirects).
    long Status() const;
    // The body length the server announced; -1 when it gave none.
    int64_t ContentLength() const;
    // The URL of the final answer.
    std::string EffectiveUrl() const;
    // The final answer's Content-Type header as sent; "" when it gave none.
    std::string ContentType() const;

private:
    friend class Session;
    struct Impl;
    explicit RemoteFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

class Session {
public:
    // An empty user agent is sent as an empty User-Agent header. A user agent
    // holding a line break is refused when a URL is opened (it would forge
    // further request headers).
    explicit Session(std::string userAgent);

    const std::string& UserAgent() const { return m_userAgent; }

    // Sends the request and waits for the final answer's headers. The status
    // is not judged: an error page is a body like any other.
    std::unique_ptr<RemoteFile> OpenUrl(const std::string& url);

private:
    std::string m_userAgent;
};

}  // namespace internet
