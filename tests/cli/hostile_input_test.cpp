// The command line against inputs that are not what they claim: paths that
// are not regular files, reports past the limits, a scheduler that accepts
// and never answers, an opener that cannot start.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// Fixture: a temp folder with a small report and a FIFO named fifo, plus RunWith, which sets one
// environment variable around a single run.
class TesseraCliHostile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::ofstream(m_folder / "report.txt", std::ios::binary) << "Text^One^1^1\r\nPageBreak\r\nText^Two^1^1";
        // The FIFO is a path that exists but is not a regular file; opening it to read would wait
        // for a writer.
        ASSERT_EQ(::mkfifo((m_folder / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    // Runs with one variable set for the child only.
    RunResult RunWith(const std::string& variable, const std::string& value, std::vector<std::string> args) {
        // The pointer getenv returns may change once setenv runs, so the old value is copied into
        // saved first. A variable that was unset is unset again afterwards rather than set to
        // empty.
        const char* old = ::getenv(variable.c_str());
        const std::string saved = old != nullptr ? old : "";
        ::setenv(variable.c_str(), value.c_str(), 1);
        RunResult r = RunTessera(std::move(args), m_folder);
        if (old != nullptr) {
            ::setenv(variable.c_str(), saved.c_str(), 1);
        } else {
            ::unsetenv(variable.c_str());
        }
        return r;
    }

    fs::path m_folder;
};

TEST_F(TesseraCliHostile, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
    struct Case {
        std::string variable;
        std::string value;
        std::vector<std::string> args;
        std::string err;
    };
    // The FIFO's full path is both an argument and part of the expected message.
    const std::string fifo = (m_folder / "fifo").string();
    const Case cases[] = {
        // Neither reads without end nor blocks on a writer that never comes.
        {"TESSERA_REGISTRY", "/dev/zero", {"pages", "report.txt"}, "/dev/zero is not a regular file"},
        {"TESSERA_REGISTRY", fifo, {"pages", "report.txt"}, fifo + " is not a regular file"},
        {"", "", {"pages", "/dev/zero"}, "/dev/zero is not a regular file"},
        {"", "", {"pages", fifo}, fifo + " is not a regular file"},
        {"", "", {"script", fifo}, fifo + " is not a regular file"},
        {"", "", {"script", "/dev/zero"}, "/dev/zero is not a regular file"},
    };
    for (const Case& c : cases) {
        // c.args[1] needs two arguments in every case, and each case has a subcommand and a path.
        SCOPED_TRACE(c.value + " " + c.args[1]);
        RunResult r = c.variable.empty() ? RunTessera(c.args, m_folder) : RunWith(c.variable, c.value, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        // Status 1 and the phrase is not a regular file, for the registry setting as for report
        // and script paths.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// Each byte and line limit is tried one below the report's size and at it. At the size the run
// passes and prints 2 pages; one below, it fails with status 1 and names the limit and its
// variable. Bad values of the limit variables themselves are usage errors with status 2.
TEST_F(TesseraCliHostile, ReportLimitsSayWhichLimitWasReached) {
    struct Case {
        std::string variable;
        std::string value;
        int status;
        std::string says;
    };
    // The report is 37 bytes in 3 lines.
    const Case cases[] = {
        {"TESSERA_MAX_REPORT_BYTES", "36", 1, "more than 36 bytes (TESSERA_MAX_REPORT_BYTES)"},
        {"TESSERA_MAX_REPORT_BYTES", "37", 0, ""},
        {"TESSERA_MAX_REPORT_LINES", "2", 1, "more than 2 lines (TESSERA_MAX_REPORT_LINES)"},
        {"TESSERA_MAX_REPORT_LINES", "3", 0, ""},
        {"TESSERA_MAX_REPORT_LINES", "0", 2, "TESSERA_MAX_REPORT_LINES: \"0\" is out of range"},
        {"TESSERA_MAX_DOWNLOAD_BYTES", "x", 2, "TESSERA_MAX_DOWNLOAD_BYTES: \"x\" is not a whole number"},
        {"TESSERA_MAX_PDF_PAGES", "-1", 2, "TESSERA_MAX_PDF_PAGES: \"-1\" is not a whole number"},
        {"TESSERA_PRINTER_TIMEOUT", "0", 2, "TESSERA_PRINTER_TIMEOUT: \"0\" is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + "=" + c.value);
        RunResult r = RunWith(c.variable, c.value, {"pages", "report.txt"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "2\n");
        } else {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// Accepts connections (the kernel does, from the backlog) and never answers.
class SilentServer {
public:
    // Leaving the port zero in the value-initialized address lets the kernel pick a free loopback
    // port, which getsockname then reads back.
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        // ntohs turns the port from network byte order into a plain number.
        m_port = ntohs(address.sin_port);
    }
    // Connections the kernel took into the backlog are never accepted, so no byte is ever
    // answered; closing the socket ends the listen.
    ~SilentServer() { ::close(m_fd); }
    // Host and port in the host:port form CUPS_SERVER takes.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A TESSERA_PRINTER_TIMEOUT of 1 keeps each wait short. Both printers and print must give up with
// status 1 and name the scheduler address they tried.
TEST_F(TesseraCliHostile, ASilentPrintSchedulerIsNamedAfterTheTimeout) {
    SilentServer silent;
    ::setenv("TESSERA_PRINTER_TIMEOUT", "1", 1);
    const std::vector<std::vector<std::string>> commands = {{"printers"},
                                                            {"print", "report.txt", "--printer", "Office"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        RunResult r = RunWith("CUPS_SERVER", silent.Address(), args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot reach the print scheduler at " + silent.Address()), std::string::npos) << r.err;
    }
    ::unsetenv("TESSERA_PRINTER_TIMEOUT");
}

// The PDF exists after the run, so the opener that cannot start costs only a warning naming it,
// yet the run still ends with status 1. TESSERA_TEMP_DIR keeps the run's temporary files in the
// test folder.
TEST_F(TesseraCliHostile, AnOpenerThatCannotStartIsAWarningAndStatusOne) {
    const fs::path out = m_folder / "report.pdf";
    ::setenv("TESSERA_TEMP_DIR", m_folder.c_str(), 1);
    RunResult r = RunWith("TESSERA_OPEN_COMMAND", (m_folder / "no-such-opener").string(),
                          {"pdf", "report.txt", "--output", out.string(), "--open"});
    ::unsetenv("TESSERA_TEMP_DIR");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no-such-opener"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out)) << "the PDF itself was made";
}

// Runs the child with files limited to limitBytes, as a full disk would
// stop it (SIGXFSZ ignored, so a write fails with an error instead).
RunResult RunWithFileLimit(rlim_t limitBytes, std::vector<std::string> args, const fs::path& folder) {
    // The limit is set in this process so the child inherits it; saved holds the old limits for
    // restoring afterwards.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limitBytes;
    // An ignored signal stays ignored across exec, so the child's over-limit write fails with
    // EFBIG instead of the process being killed. The previous handler is put back after the run.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    RunResult r = RunTessera(std::move(args), folder);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    return r;
}

// 400 pages of text and a rounded rectangle make a PDF well over the 48 KiB limit. out already
// holds text, to show the user's file is not touched when writing fails.
TEST_F(TesseraCliHostile, AFullDiskIsAClearErrorAndTheUsersFileStays) {
    std::string report;
    for (int page = 1; page <= 400; ++page) {
        report += "Text^Page " + std::to_string(page) + " of a report that fills the disk^1^1\r\n";
        report += "RoundRect^1^2^5^3^0.2^0.2^31^56^100^0.02\r\nPageBreak\r\n";
    }
    std::ofstream(m_folder / "long.txt", std::ios::binary) << report;
    const fs::path out = m_folder / "kept.pdf";
    std::ofstream(out, std::ios::binary) << "the user's old file";
    ::setenv("TESSERA_TEMP_DIR", m_folder.c_str(), 1);
    RunResult r = RunWithFileLimit(48 * 1024, {"pdf", "long.txt", "--output", out.string()}, m_folder);
    ::unsetenv("TESSERA_TEMP_DIR");
    EXPECT_EQ(r.status, 1) << r.err;
    // The failed PDF run's error, in the words every failure takes, naming
    // the file and why, and nothing said of a PDF made.
    EXPECT_TRUE(r.err.starts_with("tessera: Error 61: Disk full: " + m_folder.string() + "/run-")) << r.err;
    EXPECT_TRUE(r.err.ends_with("/KVRTmp1.pdf (File too large)\n")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    std::ifstream in(out, std::ios::binary);
    // Reads the whole file back; it must still be the old text byte for byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's old file");
}

}  // namespace
