#include "platform/internet/session.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/internet/curl_library.h"
#include "platform/internet/web_url.h"
#include "platform/settings/settings.h"

namespace internet {
namespace {

// The internet library's error numbers, carried as automation errors the way
// scripting hosts saw them (0x8007xxxx).
enum InetCode : int32_t {
    kTimeout = 12002,
    kInternalError = 12004,
    kInvalidUrl = 12005,
    kUnrecognizedScheme = 12006,
    kNameNotResolved = 12007,
    kInvalidOption = 12009,
    kCannotConnect = 12029,
    kConnectionAborted = 12030,
    kInvalidServerResponse = 12152,
    kRedirectFailed = 12156,
    kSecureChannelError = 12157,
};

int32_t AsAutomationNumber(int32_t code) { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(code)); }

InternetError MakeError(int32_t code, std::string_view what, std::string_view detail) {
    std::string description(what);
    if (!detail.empty()) {
        description += ": ";
        description += detail;
    }
    return InternetError(AsAutomationNumber(code), std::move(description));
}

std::string Seconds(long long count) { return std::to_string(count) + (count == 1 ? " second" : " seconds"); }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// What the transfer saw of the answers' headers, to tell apart failures that
// libcurl gives one code.
struct HeaderTrace {
    bool headersDone = false;  // the final answer's headers are complete
    std::string location;      // the last Location header's value
};

// A Location naming a scheme of its own other than http and https.
bool RedirectsToOtherScheme(std::string_view location) {
    const size_t colon = location.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = location[i];
        const bool schemeChar = std::isalpha(static_cast<unsigned char>(c)) ||
                                (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) return false;
    }
    return !IsWebUrl(location);
}

InternetError ErrorFromCurl(CURLcode result, const char* errorBuffer, const HeaderTrace& trace) {
    std::string_view detail =
        (errorBuffer != nullptr && *errorBuffer != '\0') ? errorBuffer : Curl().easy_strerror(result);
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The URL's own scheme was checked before the request, so this is
        // either a redirect elsewhere or an answer that is not HTTP at all
        // (no status line, or an unknown version).
        if (RedirectsToOtherScheme(trace.location)) {
            return MakeError(kUnrecognizedScheme, "The URL scheme is not supported", detail);
        }
        return MakeError(kInvalidServerResponse, "The server returned an invalid response", detail);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return MakeError(kInvalidServerResponse, "The server returned an invalid response", detail);
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a header line beyond its limit with this code.
        if (!trace.headersDone) {
            return MakeError(kInvalidServerResponse, "The server's response header is too large", {});
        }
        return MakeError(kInternalError, "The download ran out of memory", {});
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
        return MakeError(kInvalidServerResponse, "The server's response header is too large", {});
#endif
    case CURLE_URL_MALFORMAT:
        return MakeError(kInvalidUrl, "The URL is invalid", detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return MakeError(kNameNotResolved, "The server name could not be resolved", detail);
    case CURLE_COULDNT_CONNECT:
        return MakeError(kCannotConnect, "A connection with the server could not be established", detail);
    case CURLE_OPERATION_TIMEDOUT:
        return MakeError(kTimeout, "The operation timed out", detail);
    case CURLE_TOO_MANY_REDIRECTS:
        return MakeError(kRedirectFailed, "The redirection failed", detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return MakeError(kSecureChannelError, "The secure connection could not be verified", detail);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return MakeError(kConnectionAborted, "The connection with the server was terminated", detail);
    default:
        return MakeError(kInternalError, "The download failed", detail);
    }
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });
}

// Received bytes per network wait; larger than libcurl's default so a fast
// body costs fewer wake-ups.
constexpr long kReceiveBufferSize = 256 * 1024;

}  // namespace

struct RemoteFile::Impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool attached = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // What arrived and was not read yet: buffer[readPos, buffer.size()).
    std::vector<char> buffer;
    size_t readPos = 0;

    // Stall watch: when the last byte (header or body) arrived while a
    // reader was waiting; time spent outside Read does not count.
    std::chrono::steady_clock::time_point lastProgress;
    std::chrono::milliseconds stallTimeout{0};

    // Whole-transfer watch: a body that drips just fast enough to pass the
    // stall watch still ends here. Counted from the request, in wall time.
    std::chrono::steady_clock::time_point deadline;
    std::chrono::seconds transferTimeout{0};

    // The body bytes read so far, and the most one download may take.
    int64_t delivered = 0;
    int64_t mostBytes = 0;

    // Set while libcurl holds back data because enough is waiting here.
    bool paused = false;

    HeaderTrace trace;
    bool locationSeen = false;
    bool done = false;
    CURLcode result = CURLE_OK;

    ~Impl() {
        if (attached) Curl().multi_remove_handle(multi, easy);
        if (easy != nullptr) Curl().easy_cleanup(easy);
        if (multi != nullptr) Curl().multi_cleanup(multi);
        if (headers != nullptr) Curl().slist_free_all(headers);
    }

    size_t Available() const { return buffer.size() - readPos; }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        size_t length = size * count;
        if (self->readPos == self->buffer.size()) {
            self->buffer.clear();
            self->readPos = 0;
        }
        // One network round can bring megabytes; keep at most about one
        // receive buffer here and let the socket hold the rest.
        if (self->Available() >= static_cast<size_t>(kReceiveBufferSize)) {
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->buffer.insert(self->buffer.end(), data, data + length);
        self->lastProgress = std::chrono::steady_clock::now();
        return length;
    }

    // Notes when the final answer's headers are complete: the blank line
    // that ends a header block which is neither interim (1xx) nor a redirect
    // that will be followed.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        size_t length = size * count;
        std::string_view line(data, length);
        self->lastProgress = std::chrono::steady_clock::now();
        if (StartsWithIgnoringCase(line, "HTTP/")) {
            self->locationSeen = false;
        } else if (StartsWithIgnoringCase(line, "location:")) {
            self->locationSeen = true;
            std::string_view value = line.substr(9);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
            self->trace.location = value;
        } else if (line == "\r\n" || line == "\n") {
            long status = 0;
            Curl().easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
            bool redirect = status >= 300 && status < 400 && self->locationSeen;
            if (status >= 200 && !redirect) self->trace.headersDone = true;
        }
        return length;
    }

    // One round of network work: lets libcurl move the transfer on, then
    // waits for the socket when that gave nothing new.
    void Step(bool untilHeaders) {
        CURLMcode code;
        if (std::chrono::steady_clock::now() >= deadline) {
            throw MakeError(kTimeout, "The operation timed out",
                            "the transfer took longer than " + Seconds(transferTimeout.count()));
        }
        if (paused) {
            paused = false;
            if (Curl().easy_pause(easy, CURLPAUSE_CONT) != CURLE_OK) {
                throw MakeError(kInternalError, "The download failed", "the transfer could not be resumed");
            }
            if (Available() > 0) return;
        }
        int running = 0;
        code = Curl().multi_perform(multi, &running);
        if (code != CURLM_OK) throw MakeError(kInternalError, "The download failed", Curl().multi_strerror(code));
        int queued = 0;
        while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                done = true;
                result = message->data.result;
            }
        }
        if (done || Available() > 0 || (untilHeaders && trace.headersDone)) return;
        const auto now = std::chrono::steady_clock::now();
        auto waited = now - lastProgress;
        if (waited >= stallTimeout) {
            throw MakeError(kTimeout, "The operation timed out",
                            "no data arrived for " + Seconds(stallTimeout.count() / 1000));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stallTimeout - waited).count() + 1;
        auto toDeadline = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        left = std::max<long long>(std::min<long long>(left, toDeadline), 0);
        code = Curl().multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(left, 1000)), nullptr);
        if (code != CURLM_OK) throw MakeError(kInternalError, "The download failed", Curl().multi_strerror(code));
    }

    // Waits until something arrived or the transfer ended.
    void WaitForData(bool untilHeaders) {
        lastProgress = std::chrono::steady_clock::now();
        while (!done && Available() == 0 && !(untilHeaders && trace.headersDone)) Step(untilHeaders);
    }

    void ThrowIfFailed() const {
        if (done && result != CURLE_OK) throw ErrorFromCurl(result, errorBuffer, trace);
    }
};

RemoteFile::RemoteFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
RemoteFile::~RemoteFile() = default;

size_t RemoteFile::Read(char* buffer, size_t maxBytes) {
    Impl& impl = *m_impl;
    if (maxBytes == 0) return 0;
    if (impl.Available() == 0) impl.WaitForData(false);
    size_t count = std::min(maxBytes, impl.Available());
    if (count == 0) {
        impl.ThrowIfFailed();
        return 0;
    }
    // An endless answer ends here, not when the disk or memory is full.
    if (static_cast<int64_t>(count) > impl.mostBytes - impl.delivered) {
        count = static_cast<size_t>(impl.mostBytes - impl.delivered);
        if (count == 0) {
            throw MakeError(kConnectionAborted, "The download is too large",
                            "more than " + std::to_string(impl.mostBytes) + " bytes (TESSERA_MAX_DOWNLOAD_BYTES)");
        }
    }
    impl.delivered += static_cast<int64_t>(count);
    std::memcpy(buffer, impl.buffer.data() + impl.readPos, count);
    impl.readPos += count;
    return count;
}

long RemoteFile::Status() const {
    long status = 0;
    Curl().easy_getinfo(m_impl->easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

int64_t RemoteFile::ContentLength() const {
    curl_off_t length = -1;
    if (Curl().easy_getinfo(m_impl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length;
}

std::string RemoteFile::EffectiveUrl() const {
    char* url = nullptr;
    Curl().easy_getinfo(m_impl->easy, CURLINFO_EFFECTIVE_URL, &url);
    return url != nullptr ? url : "";
}

std::string RemoteFile::ContentType() const {
    char* type = nullptr;
    Curl().easy_getinfo(m_impl->easy, CURLINFO_CONTENT_TYPE, &type);
    return type != nullptr ? type : "";
}

Session::Session(std::string userAgent) : m_userAgent(std::move(userAgent)) {}

std::unique_ptr<RemoteFile> Session::OpenUrl(const std::string& url) {
    if (m_userAgent.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw MakeError(kInvalidOption, "The user agent holds a line break", {});
    }
    if (!IsWebUrl(url)) {
        throw MakeError(kUnrecognizedScheme, "The URL scheme is not supported", "only http and https URLs can be opened");
    }
    if (url.find('\0') != std::string::npos) throw MakeError(kInvalidUrl, "The URL is invalid", {});

    GlobalInit();
    auto impl = std::make_unique<RemoteFile::Impl>();
    impl->easy = Curl().easy_init();
    impl->multi = Curl().multi_init();
    if (impl->easy == nullptr || impl->multi == nullptr) {
        throw MakeError(kInternalError, "The internet session could not be opened", {});
    }
    // No byte for this long, while a reader waits, ends the transfer.
    impl->stallTimeout = std::chrono::seconds(settings::Current().stallTimeoutSeconds);
    impl->transferTimeout = std::chrono::seconds(settings::Current().transferTimeoutSeconds);
    impl->mostBytes = settings::Current().maxDownloadBytes;
    impl->deadline = std::chrono::steady_clock::now() + impl->transferTimeout;
    impl->buffer.reserve(2 * static_cast<size_t>(kReceiveBufferSize));

    // Caches on the way must go back to the origin.
    impl->headers = Curl().slist_append(impl->headers, "Cache-Control: no-cache");
    impl->headers = Curl().slist_append(impl->headers, "Pragma: no-cache");
    // libcurl leaves the header out for an empty user agent; the form
    // "Name;" sends it with an empty value.
    if (m_userAgent.empty()) impl->headers = Curl().slist_append(impl->headers, "User-Agent;");
    if (impl->headers == nullptr) throw MakeError(kInternalError, "The internet session could not be opened", {});

    const settings::Settings& config = settings::Current();
    CURL* easy = impl->easy;
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(Curl().easy_setopt(easy, CURLOPT_URL, url.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, impl->errorBuffer));
    set(Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
    set(Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, config.connectTimeoutSeconds));
    set(Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize));
    set(Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, impl->headers));
    if (!m_userAgent.empty()) set(Curl().easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str()));
    set(Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RemoteFile::Impl::OnBody));
    set(Curl().easy_setopt(easy, CURLOPT_WRITEDATA, impl.get()));
    set(Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &RemoteFile::Impl::OnHeader));
    set(Curl().easy_setopt(easy, CURLOPT_HEADERDATA, impl.get()));
    if (!ok) throw MakeError(kInternalError, "The internet session could not be opened", impl->errorBuffer);

    if (Curl().multi_add_handle(impl->multi, easy) != CURLM_OK) {
        throw MakeError(kInternalError, "The internet session could not be opened", {});
    }
    impl->attached = true;

    impl->WaitForData(true);
    // A transfer that failed after its headers came fails at the read that
    // finds nothing more of what arrived.
    if (!impl->trace.headersDone) impl->ThrowIfFailed();
    return std::unique_ptr<RemoteFile>(new RemoteFile(std::move(impl)));
}

}  // namespace internet
