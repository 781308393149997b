/*
 * Turns an HTTP status into readable text and into the report failure that the controls raise.
 * ReasonPhrase maps the common codes to their standard phrases and returns an empty view for any
 * other code. DescribeStatus uses that empty view to leave the phrase out.
 */
#include "platform/internet/http_status.h"

#include <string_view>

namespace internet {
namespace {

std::string_view ReasonPhrase(long status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    // An empty view means there is no phrase, so DescribeStatus(599) gives just "HTTP 599".
    default: return {};
    }
}

}  // namespace

std::string DescribeStatus(long status) {
    std::string text = "HTTP " + std::to_string(status);
    const std::string_view reason = ReasonPhrase(status);
    if (!reason.empty()) {
        text += ' ';
        text += reason;
    }
    return text;
}

automation::AutomationError ReportAnswerError(const std::string& url, long status) {
    // For example, 410 gives error 53 with "the report <url> answered HTTP 410 Gone; nothing was
    // drawn", while 500 gives 75.
    return automation::AutomationError(status == 404 || status == 410 ? 53 : 75,
                                       "the report " + url + " answered " + DescribeStatus(status) + "; nothing was drawn");
}

}  // namespace internet
