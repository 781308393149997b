/*
 * Exercises the utility control's download methods through its dispatch interface against a local
 * test HTTP server. It covers whole bodies as string and as file, code-page and UTF-8 decoding,
 * the recorded HTTP status, redirects, the user agent header, network and file failures with their
 * error numbers, memory use for a huge announced length, and the message loop that runs during a
 * download. Each DownloadTest gets a fresh server, control and private temporary folder, and its
 * destructor reloads settings and drains the thread's message queue.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/automation/automation_error.h"
#include "platform/forms/message_queue.h"
#include "platform/settings/settings.h"
#include "tests/support/error_of.h"
#include "tests/support/http_server.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace {

namespace fs = std::filesystem;
using automation::AutomationError;
using automation::Variant;
using kvrutil::CKVRUtilCtrl;
using testsupport::HttpServer;

// Failed network downloads report their code in this form, placed in the low 16 bits under
// 0x80070000, so 12029 becomes 0x80072EFD.
int32_t InetNumber(int32_t code) { return static_cast<int32_t>(0x80070000u | static_cast<uint32_t>(code)); }

std::string RandomBytes(size_t size, unsigned seed) {
    // Seeded, so a given seed yields the same bytes on every run; each byte is the low 8 bits of
    // one draw.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string ReadFile(const fs::path& path) {
    // Binary mode, so CR LF pairs and zero bytes come back unchanged.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        std::string pattern = (fs::temp_directory_path() / "kvrutil-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX and creates the folder with owner-only access; on failure it
        // throws, which fails the test before it starts.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        m_folder = pattern;
    }
    ~DownloadTest() override {
        fs::remove_all(m_folder);
        // Called because tests change the stall timeout and the code page through
        // settings::Mutable().
        settings::Reload();
        // Messages a test posted that never ran would otherwise be left for the next test on this
        // thread; TakeQuit clears a pending quit first so the pump does not stop at it.
        while (forms::MessageQueue::ForThisThread().PendingCount() > 0) {
            forms::MessageQueue::ForThisThread().TakeQuit();
            forms::PumpPending();
        }
    }

    // Both downloads go through the dispatch interface, as the page control calls them.
    std::string AsString(const std::string& url, const std::string& agent = "CorvaneOnline") {
        std::vector<Variant> args{url, agent};
        return m_control->Invoke(kvrutil::kDispDownloadURLAsString, args).ToString();
    }
    int32_t ToFile(const std::string& url, const fs::path& file, const std::string& agent = "CorvaneOnline") {
        std::vector<Variant> args{url, agent, file.string()};
        Variant result = m_control->Invoke(kvrutil::kDispDownloadURLToFile, args);
        // DownloadURLToFile must return a 32-bit integer, the count of bytes written.
        EXPECT_EQ(result.GetType(), Variant::Type::Int32);
        return result.ToInt32();
    }

    HttpServer m_server;
    // Made with make_shared so that weak_from_this in Invoke finds an owner; declared after
    // m_server, so it is destroyed before the server.
    std::shared_ptr<CKVRUtilCtrl> m_control = std::make_shared<CKVRUtilCtrl>();
    fs::path m_folder;
};

TEST_F(DownloadTest, BodiesComeBackWholeAsStringAndAsFile) {
    struct Case {
        std::string name;
        std::string body;
    };
    // A little over 3 MB, with a letter every 61 bytes, so a repeated, dropped or moved chunk
    // would not compare equal.
    std::string text(3 * 1024 * 1024 + 11, 'r');
    for (size_t i = 0; i < text.size(); i += 61) text[i] = static_cast<char>('a' + i % 26);
    // The 250-byte case ends up all 'x' with A, CR, LF at offset 10, which checks that no line
    // ends are translated; the last case has a zero byte at offset 6.
    const Case cases[] = {{"empty", ""},
                          {"hundred", std::string(100, 'h')},
                          {"two-fifty", RandomBytes(250, 1).replace(0, 250, 250, 'x').replace(10, 3, "A\r\n")},
                          {"megabytes", text},
                          {"zero byte inside", std::string("before\0after", 12)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, so each body is served at its own path, "/0" to "/4".
        m_server.Serve("/" + std::to_string(&c - cases), c.body);
        std::string url = m_server.Url("/" + std::to_string(&c - cases));
        std::string got = AsString(url);
        EXPECT_EQ(got.size(), c.body.size());
        // Compared with == so that a failure does not print megabytes.
        EXPECT_TRUE(got == c.body);
        // The same file is reused for every case, and the short last case comes after the 3 MB
        // one, so this shows an existing file is truncated.
        fs::path file = m_folder / "body.bin";
        EXPECT_EQ(ToFile(url, file), static_cast<int32_t>(c.body.size()));
        EXPECT_TRUE(ReadFile(file) == c.body);
    }
}

TEST_F(DownloadTest, HighBitBytesAreDecodedFromTheAnsiCodePage) {
    m_server.Serve("/high", "Gr\xFC\xDF \x80 \x93quoted\x94 \x81\xFF");
    // The string is decoded through the ANSI code page, so each high byte becomes the code-page
    // character listed in the expected text.
    EXPECT_EQ(AsString(m_server.Url("/high")), "Gr\u00FC\u00DF \u20AC \u201Cquoted\u201D \u0081\u00FF");
    // The file gets the bytes themselves.
    EXPECT_EQ(ToFile(m_server.Url("/high"), m_folder / "high"), 18);
    EXPECT_EQ(ReadFile(m_folder / "high"), "Gr\xFC\xDF \x80 \x93quoted\x94 \x81\xFF");

    // The new code page applies to the next download on the same control.
    settings::Mutable().ansiCodePage = "windows-1251";
    m_server.Serve("/cyrillic", "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(AsString(m_server.Url("/cyrillic")), "\u041F\u0440\u0438\u0432\u0435\u0442");
}

TEST_F(DownloadTest, AReportIsReadAsUtf8WhenItsServerSaysSoOrItBeginsWithTheMark) {
    auto report = [&](const std::string& path) {
        std::vector<Variant> args{m_server.Url(path), "CorvaneOnline"};
        return m_control->Invoke(kvrutil::kDispDownloadReportText, args).ToString();
    };
    const std::string utf8 = "Text^Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC^1^1";
    struct Case {
        std::string contentType;
        std::string body;
        std::string report;  // as DownloadReportText reads it
    };
    // A UTF-8 charset is honoured in either case and a bad byte becomes the replacement character.
    // No charset or another charset falls back to the code page. A leading byte order mark forces
    // UTF-8 and is kept, two bytes of a mark are not a mark, and an empty body gives an empty
    // text.
    const Case cases[] = {
        {"text/plain; charset=utf-8", utf8, utf8},
        {"text/plain; charset=UTF-8", "bad \xFF", "bad \xEF\xBF\xBD"},
        // No charset: the code page, as every body was read before.
        {"text/plain", utf8, "Text^Gr\u00C3\u00BC\u00C3\u0178 \u00E2\u201A\u00AC^1^1"},
        {"text/plain; charset=windows-1252", "Gr\xFC\xDF", "Gr\u00FC\u00DF"},
        // The mark says UTF-8 whatever the header says; it stays for the reader to drop.
        {"application/octet-stream", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8},
        {"text/plain", "\xEF\xBB", "\u00EF\u00BB"},
        {"text/plain", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType + " " + c.body);
        m_server.Serve("/r", c.body, 200, c.contentType);
        EXPECT_EQ(report("/r"), c.report);
    }
    // Id 1 keeps its decoding from the code page for its other callers.
    m_server.Serve("/r", utf8, 200, "text/plain; charset=utf-8");
    // DownloadURLAsString ignores the charset and still decodes through the code page.
    EXPECT_EQ(AsString(m_server.Url("/r")), "Text^Gr\u00C3\u00BC\u00C3\u0178 \u00E2\u201A\u00AC^1^1");
    EXPECT_EQ(m_control->GetIdOfName("DownloadReportText"), 10);
}

TEST_F(DownloadTest, AnErrorStatusIsNoFailureButIsRecorded) {
    // GetHttpStatus returns the status of the last download, or 0 before any download and when no
    // answer came.
    auto status = [&] { return m_control->Invoke(kvrutil::kDispGetHttpStatus, {}).ToInt32(); };
    EXPECT_EQ(status(), 0) << "before any download";
    m_server.Serve("/gone", "<html>404 page</html>", 404);
    m_server.Serve("/fine", "fine");
    m_server.Serve("/final", "final body");
    m_server.Redirect("/start", "/final");
    EXPECT_EQ(AsString(m_server.Url("/gone")), "<html>404 page</html>");
    EXPECT_EQ(status(), 404);
    EXPECT_EQ(AsString(m_server.Url("/fine")), "fine");
    EXPECT_EQ(status(), 200);
    // A 404 body is still written whole: 21 bytes.
    EXPECT_EQ(ToFile(m_server.Url("/gone"), m_folder / "gone"), 21);
    EXPECT_EQ(status(), 404);
    EXPECT_EQ(ToFile(m_server.Url("/start"), m_folder / "start"), 10);
    EXPECT_EQ(status(), 200) << "the final answer's, after the redirect";
    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/x";
    // A refused connection makes the file download return 0 bytes rather than raise, and it clears
    // the status.
    EXPECT_EQ(ToFile(closed, m_folder / "none"), 0);
    EXPECT_EQ(status(), 0) << "no answer came";
    EXPECT_EQ(AsString(m_server.Url("/fine")), "fine");
    // The string download raises instead, and it also clears the 200 left by the previous call.
    EXPECT_ANY_THROW(AsString(closed));
    EXPECT_EQ(status(), 0) << "not the last download's 200";

    // A body cut off after its answer came keeps that answer's status, even
    // when a message run in the middle made a download of its own.
    m_server.ServeDropping("/cut", std::string(5000, 'c'), 1000);
    forms::MessageQueue::ForThisThread().Post([&] { AsString(m_server.Url("/gone")); });
    EXPECT_ANY_THROW(AsString(m_server.Url("/cut")));
    EXPECT_EQ(status(), 200);
}

TEST_F(DownloadTest, RedirectsAreFollowed) {
    m_server.Serve("/final", "final body");
    m_server.Redirect("/start", "/final");
    EXPECT_EQ(AsString(m_server.Url("/start")), "final body");
    // Both methods follow the redirect; 10 is the length of the final body.
    EXPECT_EQ(ToFile(m_server.Url("/start"), m_folder / "r"), 10);
}

TEST_F(DownloadTest, TheUserAgentReachesTheServerAsGivenInTheAnsiCodePage) {
    // Records each request head it receives and answers "ok", which is 2 bytes.
    testsupport::RawHttpCapture server;
    // The agent goes out converted to the code page: a character the code page has becomes its
    // byte, one it lacks becomes '?', and an empty agent leaves no space after the colon.
    const std::pair<std::string, std::string> cases[] = {
        {"CorvaneOnline", "\r\nUser-Agent: CorvaneOnline\r\n"},
        {"HostAgent/3.1", "\r\nUser-Agent: HostAgent/3.1\r\n"},
        {"", "\r\nUser-Agent:\r\n"},
        {"Caf\u00E9 \u4E2D", "\r\nUser-Agent: Caf\xE9 ?\r\n"},
    };
    for (const auto& [agent, header] : cases) {
        EXPECT_EQ(AsString(server.Url("/s"), agent), "ok");
        EXPECT_EQ(ToFile(server.Url("/f"), m_folder / "ua", agent), 2);
    }
    std::vector<std::string> heads = server.Heads();
    ASSERT_EQ(heads.size(), 2 * std::size(cases));
    for (size_t i = 0; i < heads.size(); ++i) {
        // Each case made two requests, string then file, so heads 2i and 2i+1 both belong to case
        // i, which i / 2 maps back to.
        EXPECT_NE(heads[i].find(cases[i / 2].second), std::string::npos) << heads[i];
    }
}

TEST_F(DownloadTest, NetworkFailuresRaiseForTheStringAndGiveTheCountSoFarForTheFile) {
    // A one-second stall timeout keeps the stalled case short.
    settings::Mutable().stallTimeoutSeconds = 1;
    std::string body = RandomBytes(300000, 3);
    m_server.ServeDropping("/drop", body, 123456);
    m_server.ServeStalling("/stall", "partial", 5000);
    struct Case {
        std::string name;
        std::string url;
        int32_t error;
        std::string fileContent;
    };
    // Each case gives the error expected inside InetNumber and what the file must hold: the bytes
    // that arrived before the failure, 123456 for the drop and "partial" for the stall.
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + std::to_string(HttpServer::ClosedPort()) + "/r", 12029, ""},
        {"unknown scheme", "file:///etc/hostname", 12006, ""},
        {"dropped half-way", m_server.Url("/drop"), 12030, body.substr(0, 123456)},
        {"stalled", m_server.Url("/stall"), 12002, "partial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AsString(c.url);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), InetNumber(c.error)) << e.Description();
        }
        fs::path file = m_folder / "failed";
        // Old content is written first: a failed download must still replace it, and it leaves an
        // empty file when nothing arrived.
        std::ofstream(file) << "old content that must go";
        EXPECT_EQ(ToFile(c.url, file), static_cast<int32_t>(c.fileContent.size()));
        ASSERT_TRUE(fs::exists(file));
        EXPECT_TRUE(ReadFile(file) == c.fileContent);
    }
}

TEST_F(DownloadTest, AFileThatCannotBeCreatedFailsBeforeAnyRequest) {
    m_server.Serve("/x", "body");
    fs::path target = m_folder / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, m_folder / "link");
    fs::create_directory(m_folder / "dir");
    ::mkfifo((m_folder / "fifo").c_str(), 0600);
    struct Case {
        std::string name;
        fs::path file;
        int32_t error;
    };
    // Each bad target raises its own error number; a NUL inside the name must refuse the whole
    // path rather than cut it at the NUL.
    const Case cases[] = {{"missing folder", m_folder / "no-such-folder" / "f.bin", 76},
                          {"symbolic link", m_folder / "link", 75},
                          {"a folder", m_folder / "dir", 75},
                          {"a pipe", m_folder / "fifo", 75},
                          {"empty name", "", 52},
                          // Refused whole, never cut to ".../name".
                          {"a NUL byte", (m_folder / std::string("name\0.bin", 9)).string(), 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ToFile(m_server.Url("/x"), c.file);
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), c.error) << e.Description();
        }
    }
    // No request reached the server, the link's target kept its text, and no shortened "name" file
    // appeared.
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_FALSE(fs::exists(m_folder / "name"));
}

// The address space of this process, from the kernel's own count.
int64_t VirtualBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmSize:   123456 kB": substr(7) drops the label, and stoll skips the
        // spaces and stops at " kB", giving 123456 * 1024 bytes.
        if (line.starts_with("VmSize:")) return std::stoll(line.substr(7)) * 1024;
    }
    // -1 when the line is absent; the test below asserts that it got a value that is not negative.
    return -1;
}

TEST_F(DownloadTest, AnAnnouncedLengthReservesNothingAheadOfWhatArrived) {
    settings::Mutable().stallTimeoutSeconds = 1;
    // 2 GiB announced, a few bytes sent.
    m_server.ServeStalling("/huge", "Text^1^1^x", size_t{1} << 31);
    const int64_t before = VirtualBytes();
    int64_t during = -1;
    // The posted message can only run while the download pumps messages, so it samples the address
    // space mid-download.
    forms::MessageQueue::ForThisThread().Post([&during] { during = VirtualBytes(); });
    EXPECT_NE(ErrorOf([&] { AsString(m_server.Url("/huge")); }), 0);
    ASSERT_GE(during, 0) << "no message ran during the download";
    // Far below the old reserve of 512 MB; thread arenas of the server may add some.
    EXPECT_LT(during - before, int64_t{256} << 20);
}

TEST_F(DownloadTest, AFileBeingWrittenByAnotherDownloadIsRefused) {
    m_server.Serve("/x", "body");
    fs::path file = m_folder / "busy";
    int holder = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    // An exclusive flock is held with six bytes written. The download must refuse with 70 before
    // any request and keep those bytes, then succeed once the holder is closed.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ::write(holder, "theirs", 6);
    try {
        ToFile(m_server.Url("/x"), file);
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 70);
    }
    ::close(holder);
    EXPECT_EQ(ReadFile(file), "theirs");
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(ToFile(m_server.Url("/x"), file), 4);
}

TEST_F(DownloadTest, AWriteFailureRaises) {
    // The threadsafe style re-runs the test binary for the child, which suits a process that
    // already runs server threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string body = RandomBytes(200000, 9);
    m_server.Serve("/big", body);
    fs::path file = m_folder / "limited";
    // In a child with a file size limit, so the write fails for real.
    auto child = [&] {
        // With SIGXFSZ ignored, writing past the 50000-byte limit fails as a write error instead
        // of killing the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 50000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            ToFile(m_server.Url("/big"), file);
        } catch (const AutomationError& e) {
            // The exit code carries the child's result: 3 for either accepted error number, 4 for
            // another, 5 when nothing was raised. _Exit leaves without running destructors or
            // atexit handlers.
            std::_Exit(e.Number() == 75 || e.Number() == 61 ? 3 : 4);
        }
        std::_Exit(5);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(3), "");
}

TEST_F(DownloadTest, MessagesRunDuringTheStringDownloadAndMayCallBackIn) {
    std::string slow(250, 's');
    for (size_t i = 0; i < slow.size(); ++i) slow[i] = static_cast<char>('a' + i % 26);
    // 250 bytes are sent in pieces with 20 ms pauses, so the download spans several message pumps.
    m_server.ServeSlowly("/slow", slow, 30, std::chrono::milliseconds(20));
    m_server.Serve("/inner", "inner body");

    auto& queue = forms::MessageQueue::ForThisThread();
    std::string inner;
    int ranBeforeQuit = 0;
    bool ranAfterQuit = false;
    // Queued before the quit, so it runs during the outer download and starts a nested one.
    queue.Post([&] {
        ++ranBeforeQuit;
        inner = AsString(m_server.Url("/inner"));
    });
    queue.PostQuit(7);
    queue.Post([&] { ranAfterQuit = true; });

    EXPECT_EQ(AsString(m_server.Url("/slow")), slow);
    EXPECT_EQ(ranBeforeQuit, 1);
    EXPECT_EQ(inner, "inner body");
    // Each pass stopped at the quit and posted it again: what came after it
    // ran in a later pass, and the quit is still there for the host's loop.
    EXPECT_TRUE(ranAfterQuit);
    EXPECT_EQ(queue.TakeQuit(), 7);
    EXPECT_EQ(queue.PendingCount(), 0u);
}

TEST_F(DownloadTest, AControlReleasedByAMessageFinishesTheDownloadItIsRunning) {
    m_server.ServeSlowly("/slow", std::string(300, 'z'), 100, std::chrono::milliseconds(10));
    // Ownership moves to a local pointer that the posted message resets mid-download. Invoke's own
    // keep-alive must let the call finish, and the control dies only after it returns.
    std::weak_ptr<CKVRUtilCtrl> watch = m_control;
    std::shared_ptr<automation::Dispatch> control = std::move(m_control);
    forms::MessageQueue::ForThisThread().Post([&control] { control.reset(); });
    std::vector<Variant> args{m_server.Url("/slow"), "a"};
    Variant result = control->Invoke(kvrutil::kDispDownloadURLAsString, args);
    EXPECT_EQ(result.ToString(), std::string(300, 'z'));
    EXPECT_TRUE(watch.expired());
}

TEST(UtilControlTest, ANewObjectHasNoCopiesAndAnEmptyPrinterTable) {
    auto control = std::make_shared<CKVRUtilCtrl>();
    EXPECT_EQ(control->InvokeByName("GetNumberOfCopies").GetType(), Variant::Type::Int16);
    EXPECT_EQ(control->InvokeByName("GetNumberOfCopies").ToInt32(), 0);
    // Indices 0 to 199 are the printer slots, all empty on a new control; 200 and -1 raise.
    for (int16_t i = 0; i < 200; ++i) EXPECT_EQ(control->GetPrinterNameByIndex(i), "");
    EXPECT_EQ(control->InvokeByName("GetPrinterNameByIndex", {Variant(int16_t{199})}).ToString(), "");
    EXPECT_THROW(control->GetPrinterNameByIndex(200), AutomationError);
    EXPECT_THROW(control->GetPrinterNameByIndex(-1), AutomationError);
    // 0x20491 is 132241, the value registration writes under MiscStatus\1.
    EXPECT_EQ(CKVRUtilCtrl::MiscStatus(), 0x20491);
}

TEST(UtilControlTest, DispatchIdentifiersFollowTheInterfaceOrder) {
    CKVRUtilCtrl control;
    EXPECT_EQ(control.GetIdOfName("DownloadURLAsString"), 1);
    // Name lookup ignores letter case.
    EXPECT_EQ(control.GetIdOfName("getnumberofcopies"), 3);
    EXPECT_EQ(control.GetIdOfName("GetPrinterNameByIndex"), 6);
    EXPECT_EQ(control.GetIdOfName("DownloadURLToFile"), 7);
    EXPECT_EQ(control.GetIdOfName("GetHttpStatus"), 8);
}

}  // namespace
