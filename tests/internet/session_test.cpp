/*
 * Tests for internet::Session against a local test HTTP server: whole bodies read in chunks, the
 * request headers sent, redirects, allowed schemes, and failures from connecting, stalling or
 * dropped connections, plus proxying through the environment. Each test builds a Session with a
 * user agent, opens a URL with OpenUrl, then pulls the body through RemoteFile::Read until a zero
 * read marks the end. Failures arrive as internet::InternetError, checked by Number and
 * Description. Changes to process state (the settings and the http_proxy variable) are undone
 * before the test ends.
 */
#include "platform/internet/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

namespace {

using testsupport::HttpServer;

// The same seed always gives the same bytes, and each byte is the low 8 bits of one generator
// output, so any value from 0 to 255 can appear, zero included.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Reads at most step bytes per call and stops at the first zero read; an InternetError thrown by
// Read passes straight to the caller.
std::string ReadAll(internet::RemoteFile& file, size_t step) {
    std::string body;
    std::vector<char> chunk(step);
    while (size_t n = file.Read(chunk.data(), step)) body.append(chunk.data(), n);
    return body;
}

// Sets the top bits above the code, e.g. 12006 (0x2EE6) becomes 0x80072EE6, which as a signed
// int32 is -2147012890.
int32_t InetNumber(int32_t code) { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(code)); }

// Restores the settings a test changed.
struct SettingsGuard {
    // The settings are reloaded on destruction, so they are restored even when an exception
    // unwinds the test.
    ~SettingsGuard() { settings::Reload(); }
};

class SessionTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test gets its own server and request
    // count.
    HttpServer m_server;
};

TEST_F(SessionTest, BodiesComeOutWholeAndInOrderWhateverTheStep) {
    struct Case {
        size_t size;
        size_t step;
    };
    // The cases cover an empty body, an exact multiple of the step, a partial last chunk (250 at
    // step 100 reads 100, 100, 50, then 0), a large body that divides into neither step, one-byte
    // reads, and a body one byte longer than the step.
    const Case cases[] = {{0, 100}, {100, 100}, {250, 100}, {3 * 1024 * 1024 + 7, 100},
                          {3 * 1024 * 1024 + 7, 19999}, {1, 1}, {19999, 19999}, {20000, 19999}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " step " + std::to_string(c.step));
        // The seed is the size, so the two cases of equal size get the same body.
        std::string body = RandomBytes(c.size, static_cast<unsigned>(c.size));
        m_server.Serve("/body", body);
        internet::Session session("CorvaneOnline");
        auto file = session.OpenUrl(m_server.Url("/body"));
        EXPECT_EQ(file->Status(), 200);
        std::string got = ReadAll(*file, c.step);
        EXPECT_EQ(got.size(), body.size());
        // With EXPECT_TRUE, a failure prints no body, which can be megabytes of binary.
        EXPECT_TRUE(got == body);
        // The end stays the end.
        char byte;
        EXPECT_EQ(file->Read(&byte, 1), 0u);
    }
}

TEST_F(SessionTest, AnExactHundredBytesIsOneDataReadAndOneEmptyRead) {
    m_server.Serve("/hundred", std::string(100, 'x'));
    internet::Session session("a");
    auto file = session.OpenUrl(m_server.Url("/hundred"));
    char chunk[100];
    // A read that fills the buffer exactly does not mark the end; only the zero read that follows
    // does.
    EXPECT_EQ(file->Read(chunk, 100), 100u);
    EXPECT_EQ(file->Read(chunk, 100), 0u);
}

TEST(SessionRequestTest, TheUserAgentIsSentExactlyAndCachesAreBypassed) {
    testsupport::RawHttpCapture server;
    struct Case {
        std::string agent;
        std::string header;
    };
    const Case cases[] = {{"CorvaneOnline", "\r\nUser-Agent: CorvaneOnline\r\n"},
                          {"Host Page Agent/2.0 (x; y)", "\r\nUser-Agent: Host Page Agent/2.0 (x; y)\r\n"},
                          {"", "\r\nUser-Agent:\r\n"}};
    for (const Case& c : cases) {
        internet::Session session(c.agent);
        EXPECT_EQ(ReadAll(*session.OpenUrl(server.Url("/ua")), 100), "ok");
    }
    std::vector<std::string> heads = server.Heads();
    // The server captures one request head per case, in order, so heads[i] belongs to cases[i].
    ASSERT_EQ(heads.size(), std::size(cases));
    for (size_t i = 0; i < heads.size(); ++i) {
        SCOPED_TRACE(heads[i]);
        EXPECT_NE(heads[i].find(cases[i].header), std::string::npos);
        // Searching again from just past the first match finds nothing only when the header
        // appears once; the empty agent must still send the header, with nothing after the colon.
        EXPECT_EQ(heads[i].find("User-Agent", heads[i].find("User-Agent") + 1), std::string::npos);
        EXPECT_NE(heads[i].find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
        EXPECT_NE(heads[i].find("\r\nPragma: no-cache\r\n"), std::string::npos);
    }
}

TEST_F(SessionTest, AUserAgentWithALineBreakIsRefusedBeforeAnyRequest) {
    m_server.Serve("/ua", "ok");
    // The CR LF would start a new header line, so the agent must be refused before anything
    // reaches the server.
    internet::Session session("CorvaneOnline\r\nX-Forged: 1");
    EXPECT_THROW(session.OpenUrl(m_server.Url("/ua")), internet::InternetError);
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(SessionTest, AnErrorStatusIsABodyLikeAnyOther) {
    m_server.Serve("/missing", "<html>not here</html>", 404);
    internet::Session session("a");
    auto file = session.OpenUrl(m_server.Url("/missing"));
    EXPECT_EQ(file->Status(), 404);
    EXPECT_EQ(ReadAll(*file, 100), "<html>not here</html>");
}

TEST_F(SessionTest, RedirectsAreFollowedUpToABound) {
    m_server.Serve("/target", "arrived");
    m_server.Redirect("/moved", "/target");
    // One redirect gives a relative Location and the default status; the other gives an absolute
    // URL with status 301.
    m_server.Redirect("/moved-absolute", m_server.Url("/target"), 301);
    internet::Session session("a");
    for (const char* path : {"/moved", "/moved-absolute"}) {
        auto file = session.OpenUrl(m_server.Url(path));
        EXPECT_EQ(file->Status(), 200);
        EXPECT_EQ(file->EffectiveUrl(), m_server.Url("/target"));
        EXPECT_EQ(ReadAll(*file, 100), "arrived");
    }

    m_server.Redirect("/loop", "/loop");
    try {
        session.OpenUrl(m_server.Url("/loop"));
        FAIL() << "a redirect loop was followed for ever";
    } catch (const internet::InternetError& e) {
        EXPECT_EQ(e.Number(), InetNumber(12156));
    }
    // The two opens above make four requests between them, so a loop that is not cut off at
    // kMaxRedirects would exceed this bound.
    EXPECT_LE(m_server.RequestCount(), 2u + 1u + internet::kMaxRedirects + 1u + 2u);
}

TEST_F(SessionTest, OnlyHttpAndHttpsAreReachable) {
    // Local files and other schemes, directly or through a redirect.
    m_server.Redirect("/to-file", "file:///etc/passwd");
    m_server.Redirect("/to-ftp", "ftp://127.0.0.1/x");
    // Upper-case schemes, paths without a scheme, and redirects to other schemes must all fail
    // with the same number.
    const std::string urls[] = {"file:///etc/passwd", "FILE:///etc/passwd", "ftp://127.0.0.1/x",
                                "gopher://127.0.0.1/", "dict://127.0.0.1/x", "/etc/passwd",
                                "127.0.0.1/x", m_server.Url("/to-file"), m_server.Url("/to-ftp")};
    internet::Session session("a");
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        try {
            auto file = session.OpenUrl(url);
            FAIL() << "opened";
        } catch (const internet::InternetError& e) {
            EXPECT_EQ(e.Number(), InetNumber(12006)) << e.Description();
            EXPECT_FALSE(e.Description().empty());
        }
    }
}

TEST_F(SessionTest, AClosedPortFailsAtOpenWithACannotConnectError) {
    internet::Session session("a");
    try {
        // The failure must come from OpenUrl itself, before any Read.
        session.OpenUrl("http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/x");
        FAIL() << "opened";
    } catch (const internet::InternetError& e) {
        EXPECT_EQ(e.Number(), InetNumber(12029));
        EXPECT_NE(e.Description().find("connection"), std::string::npos) << e.Description();
    }
}

TEST_F(SessionTest, AStalledTransferEndsAfterTheStallTimeoutWithWhatArrivedReadable) {
    SettingsGuard guard;
    // The timeout is cut to one second so the stall is noticed quickly; the guard restores the
    // setting afterwards.
    settings::Mutable().stallTimeoutSeconds = 1;
    m_server.ServeStalling("/stall", "first part", 1000);
    internet::Session session("a");
    auto file = session.OpenUrl(m_server.Url("/stall"));
    char chunk[100];
    // The bytes sent before the stall come back from the first read; only the next read fails.
    EXPECT_EQ(std::string(chunk, file->Read(chunk, 100)), "first part");
    try {
        file->Read(chunk, 100);
        FAIL() << "the stall was not noticed";
    } catch (const internet::InternetError& e) {
        EXPECT_EQ(e.Number(), InetNumber(12002));
    }
}

TEST_F(SessionTest, AConnectionDroppedHalfWayIsAFailureAfterTheBytesThatCame) {
    std::string body = RandomBytes(500000, 7);
    m_server.ServeDropping("/drop", body, 200000);
    internet::Session session("a");
    auto file = session.OpenUrl(m_server.Url("/drop"));
    std::string got;
    char chunk[19999];
    try {
        while (size_t n = file->Read(chunk, sizeof chunk)) got.append(chunk, n);
        FAIL() << "a short body passed as complete";
    } catch (const internet::InternetError& e) {
        EXPECT_EQ(e.Number(), InetNumber(12030));
    }
    // With 19999-byte reads, 200000 bytes is ten full reads and then 10 bytes, so every byte
    // before the drop must be handed over before the error.
    EXPECT_EQ(got.size(), 200000u);
    EXPECT_TRUE(got == body.substr(0, 200000));
}

TEST_F(SessionTest, TheProxyFromTheEnvironmentCarriesTheRequest) {
    // A .invalid host never resolves, so the only way to reach this body is through the proxy at
    // m_server, which is asked for the absolute URL.
    m_server.Serve("http://report.invalid/page", "through the proxy");
    const char* old = std::getenv("http_proxy");
    // The old value is kept apart from whether the variable existed, so an unset variable is unset
    // again afterwards rather than left empty.
    std::string saved = old != nullptr ? old : "";
    ::setenv("http_proxy", m_server.Url("").c_str(), 1);
    std::string body;
    try {
        internet::Session session("a");
        body = ReadAll(*session.OpenUrl("http://report.invalid/page"), 100);
    } catch (...) {
        old != nullptr ? ::setenv("http_proxy", saved.c_str(), 1) : ::unsetenv("http_proxy");
        throw;
    }
    old != nullptr ? ::setenv("http_proxy", saved.c_str(), 1) : ::unsetenv("http_proxy");
    EXPECT_EQ(body, "through the proxy");
}

}  // namespace
