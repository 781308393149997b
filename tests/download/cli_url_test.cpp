// The command-line host loading reports from a loopback server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// Runs the tessera command-line tool against reports served by a loopback HTTP server and checks
// its exit status, its output and the files it writes. Each test gets a fresh folder from mkdtemp,
// which is handed to RunTessera and from which relative outputs such as page.png are read back;
// the destructor removes it. The server always serves a two-page report at /report, and tests add
// paths of their own, some answered with error statuses. The tests compare loads from a URL with
// loads from a local file, check that error answers are refused before any output appears, and
// check that only pdf --open calls the opener named in the environment.
class CliUrlTest : public ::testing::Test {
protected:
    CliUrlTest() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the same string is both the pattern
        // and the folder's name; a failure throws, so no test runs without its folder.
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-url-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        m_folder = pattern;
        // Two FillRect lines split by PageBreak with CRLF line ends, so this report has two pages.
        m_server.Serve("/report", "FillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nFillRect^2^2^1^1^0^0^0");
    }
    // remove_all also removes every output, the opener and its log.
    ~CliUrlTest() override { fs::remove_all(m_folder); }

    // The script test passes its script text as input; every other test leaves it empty.
    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        return RunTessera(std::move(args), m_folder, input);
    }

    testsupport::HttpServer m_server;
    fs::path m_folder;
};

TEST_F(CliUrlTest, RenderAndPagesLoadAReportFromAUrl) {
    // Page 2 is drawn; the query is not part of the path the server records, as the check on
    // "/report" below shows.
    RunResult render = Run({"render", m_server.Url("/report?id=1"), "--page", "2", "--output", "page.png"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(ReadAll(m_folder / "page.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
    auto request = m_server.LastRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->path, "/report");
    // No agent was given, so the agent checked here is the one the tool sends by default.
    EXPECT_EQ(request->userAgent, "CorvaneOnline");

    RunResult pages = Run({"pages", m_server.Url("/report?id=1")});
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "2\n");
}

TEST_F(CliUrlTest, AReportAnsweredWithAnErrorStatusIsRefused) {
    // Serve with a third argument answers the path with that status while still sending a body.
    m_server.Serve("/gone", "Text^Not Found^1^1", 404);
    m_server.Serve("/broken", "Text^Oops^1^1", 500);
    struct Case {
        std::vector<std::string> args;  // the URL is added after the command word
        const char* path;
        const char* status;
        const char* output;  // a file that must not appear
    };
    const Case cases[] = {
        {{"render", "--output", "page.png"}, "/gone", "HTTP 404 Not Found", "page.png"},
        {{"pages"}, "/gone", "HTTP 404 Not Found", nullptr},
        {{"pdf", "--output", "out.pdf"}, "/gone", "HTTP 404 Not Found", "out.pdf"},
        {{"render", "--output", "page.png"}, "/broken", "HTTP 500 Internal Server Error", "page.png"},
    };
    for (const Case& c : cases) {
        // The query is added so the error message must quote the whole URL, query included.
        const std::string url = m_server.Url(std::string(c.path) + "?id=3");
        std::vector<std::string> args = c.args;
        // The URL goes in right after the command word, so {"render", "--output", "page.png"}
        // becomes render URL --output page.png.
        args.insert(args.begin() + 1, url);
        SCOPED_TRACE(args[0] + " " + c.path);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(url), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.status), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // The pages case writes no file and has a null output, so the check is skipped for it.
        if (c.output != nullptr) {
            EXPECT_FALSE(fs::exists(m_folder / c.output));
        }
    }
}

TEST_F(CliUrlTest, AToPdfReportFromAUrlIsTheSameReportAsFromAFile) {
    const std::string report = "ToPDF\r\n" + NumberedPagesReport(3);
    // Binary mode keeps the CRLF line ends, so the file and the URL give the tool the same bytes.
    std::ofstream(m_folder / "report.txt", std::ios::binary) << report;
    m_server.Serve("/topdf", report);
    // /gone serves a valid report with 404, so any refusal can only come from the status.
    m_server.Serve("/gone", report, 404);
    // The runs' own temporary folder, and an opener that notes what it was given.
    const fs::path temp = m_folder / "tmp";
    fs::create_directory(temp);
    // The folder is limited to its owner; it must still be empty after the refused runs.
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path opener = m_folder / "opener";
    // The opener appends its first argument to opened.log, so the log holds one line per file
    // opened.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << (m_folder / "opened.log").string() << "'\n";
    // Makes the opener executable so the tool can start it.
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("TESSERA_TEMP_DIR", temp.c_str(), 1);
    ::setenv("TESSERA_OPEN_COMMAND", opener.c_str(), 1);
    const std::string url = m_server.Url("/topdf?id=4");

    RunResult render = Run({"render", url, "--page", "2", "--output", "url.png"});
    RunResult local = Run({"render", "report.txt", "--page", "2", "--output", "file.png"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(ReadAll(m_folder / "url.png").substr(0, 4), "\x89PNG");
    // Byte-for-byte equal PNGs show that the URL load and the file load drew the same page.
    EXPECT_TRUE(ReadAll(m_folder / "url.png") == ReadAll(m_folder / "file.png"));

    RunResult pages = Run({"pages", url});
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "3\n");

    // The server's error page is refused before anything is made of it.
    const std::string gone = m_server.Url("/gone?id=5");
    const std::vector<std::vector<std::string>> refused = {
        {"render", gone, "--output", "gone.png"}, {"pages", gone}, {"pdf", gone, "--output", "gone.pdf"}};
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0]);
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("HTTP 404 Not Found; nothing was drawn"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_FALSE(fs::exists(m_folder / "gone.png"));
    EXPECT_FALSE(fs::exists(m_folder / "gone.pdf"));
    // Neither the refused runs nor the render and pages runs left anything in the runs' temporary
    // folder.
    EXPECT_TRUE(fs::is_empty(temp)) << "no run kept a PDF for a viewer";

    // Only pdf --open starts a viewer, on the file it wrote (its flags: tests/cli).
    RunResult open = Run({"pdf", url, "--output", "open.pdf", "--open"});
    ::unsetenv("TESSERA_TEMP_DIR");
    ::unsetenv("TESSERA_OPEN_COMMAND");
    EXPECT_EQ(open.status, 0) << open.err;
    // The opener may still be running when the tool exits, so this polls every 20 ms for up to 30
    // seconds; if the log never appears, the check below fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(m_folder / "opened.log") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Exactly one line: the viewer was started once, on the path given by --output.
    EXPECT_EQ(ReadAll(m_folder / "opened.log"), (m_folder / "open.pdf").string() + "\n");
}

TEST_F(CliUrlTest, AReportWithUnixLineEndsHasItsPages) {
    // LF-only lines with no trailing break: two pages, the same as with CRLF.
    m_server.Serve("/unix", "Text^One^1^1\nPageBreak\nText^Two^1^1\n");
    RunResult pages = Run({"pages", m_server.Url("/unix")});
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "2\n");
    // Here the file ends with PageBreak, which opens a third, empty page, so pages prints 3.
    std::ofstream(m_folder / "unix.txt", std::ios::binary) << "Text^One^1^1\nPageBreak\nText^Two^1^1\nPageBreak\n";
    RunResult local = Run({"pages", (m_folder / "unix.txt").string()});
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out, "3\n");
    RunResult render = Run({"render", (m_folder / "unix.txt").string(), "--page", "2", "--output", "two.png"});
    EXPECT_EQ(render.status, 0) << render.err;
}

TEST_F(CliUrlTest, AScriptLoadsByGetURLData) {
    // The agent set by the script is the one that reaches the server.
    RunResult ok = Run({"script"}, "SetHttpUserAgent \"Script Agent\"\nGetURLData \"" + m_server.Url("/report?id=2") +
                                       "\"\nNextPage\n");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ(m_server.LastRequest()->userAgent, "Script Agent");

    // A file URL is refused; the message must mention the scheme, on either stream, with any
    // nonzero status.
    RunResult refused = Run({"script"}, "GetURLData \"file:///etc/passwd?\"\n");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE((refused.out + refused.err).find("scheme"), std::string::npos) << refused.out << refused.err;
}

}  // namespace
