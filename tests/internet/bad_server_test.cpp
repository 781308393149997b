// Servers that answer badly or too slowly: each failure says what happened,
// and no server holds a transfer longer than the whole-transfer deadline.

#include <gtest/gtest.h>

#include <string>

#include "platform/internet/session.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

namespace {

// Puts the code in the low bits over a fixed high part. For example, 12152 is 0x2F78, giving
// 0x80072F78 as a signed number, which is what e.Number() must equal.
int32_t InetNumber(int32_t code) { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(code)); }

// Opens url and reads it to the end; the error it fails with.
internet::InternetError FailureOf(const std::string& url) {
    // Reads in 100-byte chunks until Read returns zero or less. An InternetError from opening or
    // reading is returned as is, and other exceptions pass through. A read that ends cleanly
    // yields code 0, which no expectation accepts.
    try {
        internet::Session session("CorvaneOnline");
        auto file = session.OpenUrl(url);
        char chunk[100];
        while (file->Read(chunk, sizeof chunk) > 0) {
        }
    } catch (const internet::InternetError& e) {
        return e;
    }
    return internet::InternetError(0, "no failure");
}

TEST(BadServerTest, EachBadAnswerGetsATextThatSaysWhatHappened) {
    struct Case {
        const char* name;
        std::string answer;
        int32_t code;
        std::string description;  // the start of it
    };
    // A 300 KB header line fails with its own text, and an empty answer counts as a dropped
    // connection.
    const Case cases[] = {
        {"no status line", "hello there\r\n\r\nbody", 12152, "The server returned an invalid response"},
        {"unknown version", "HTTP/7.5 200 OK\r\nContent-Length: 2\r\n\r\nok", 12152,
         "The server returned an invalid response"},
        {"300 KB header line", "HTTP/1.1 200 OK\r\nX-Big: " + std::string(300 * 1024, 'a') + "\r\n\r\nok", 12152,
         "The server's response header is too large"},
        {"nothing at all", "", 12030, "The connection with the server was terminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, which sends the answer bytes exactly as written.
        testsupport::RawHttpCapture server;
        server.AnswerRaw(c.answer);
        internet::InternetError e = FailureOf(server.Url("/r"));
        EXPECT_EQ(e.Number(), InetNumber(c.code)) << e.Description();
        EXPECT_TRUE(e.Description().starts_with(c.description)) << e.Description();
    }
}

TEST(BadServerTest, ARedirectToAnotherSchemeStillSaysTheSchemeIsNotSupported) {
    testsupport::RawHttpCapture server;
    server.AnswerRaw("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n");
    internet::InternetError e = FailureOf(server.Url("/r"));
    EXPECT_EQ(e.Number(), InetNumber(12006)) << e.Description();
}

TEST(BadServerTest, ABodyThatDripsWithinTheStallTimeoutEndsAtTheTransferDeadline) {
    // The stall limit is 5 s and the whole-transfer limit is 1 s. Forty bytes at one per 200 ms
    // never leave a 5 s gap, so only the 1 s deadline can end the transfer, long before the 8 s it
    // would take.
    settings::Mutable().stallTimeoutSeconds = 5;
    settings::Mutable().transferTimeoutSeconds = 1;
    testsupport::HttpServer server;
    // A byte every 200 ms: never a stall, but 8 seconds in all.
    server.ServeSlowly("/drip", std::string(40, 'x'), 1, std::chrono::milliseconds(200));
    internet::InternetError e = FailureOf(server.Url("/drip"));
    // Reloads the settings before any check, so the two timeouts set above do not stay in place
    // for other tests.
    settings::Reload();
    EXPECT_EQ(e.Number(), InetNumber(12002)) << e.Description();
    EXPECT_EQ(e.Description(), "The operation timed out: the transfer took longer than 1 second");
}

}  // namespace
