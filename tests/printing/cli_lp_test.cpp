// `tessera print` as lp prints: its request line, job name, page ranges and
// CUPS options seen in the private scheduler's captured job; a scheduler
// that cannot be reached named; an interrupted print leaving no job.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"
#include "tests/support/private_cups.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// SetUp gets the private scheduler through TESSERA_REQUIRE_CUPS and a scratch folder named after
// the running test. It writes a four-page report there as monthly.txt.
class LpLikePrint : public ::testing::Test {
protected:
    void SetUp() override {
        TESSERA_REQUIRE_CUPS(cups);
        m_cups = cups;
        m_folder = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::ofstream(m_folder / "monthly.txt", std::ios::binary) << NumberedPagesReport(4);
    }
    PrivateCups* m_cups = nullptr;
    fs::path m_folder;
};

TEST_F(LpLikePrint, RequestLineTitlePagesAndOptionsReachTheJob) {
    const std::string queue = m_cups->AddQueue("Lp");
    struct Case {
        std::vector<std::string> flags;
        std::string title;
        int copies;
        std::string text;  // pages as pdftotext reads them, in order
        std::vector<std::string> options;
    };
    // The first case passes only the printer: the title is the file name, there is one copy and
    // all pages print in order. The second uses -P "3-4,1" and gets pages 3, 4 and then 1, in the
    // order given.
    const Case cases[] = {
        {{"--printer", queue}, "monthly.txt", 1, "Page 1 Page 2 Page 3 Page 4", {}},
        {{"-d", queue, "-n", "2", "-t", "Monthly statement", "-P", "3-4,1", "-o", "media=A4", "-o",
          "sides=two-sided-long-edge", "--option", "fit-to-page"},
         "Monthly statement",
         2,
         "Page 3 Page 4 Page 1",
         {"media=A4", "sides=two-sided-long-edge", "fit-to-page"}},
    };
    // The queue keeps every earlier case's job, so the expected count grows by one with each case,
    // and the newest job is last.
    size_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> args{"print", "monthly.txt"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        RunResult r = RunTessera(args, m_folder);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex("request id is " + queue + "-[0-9]+ \\(1 file\\(s\\)\\)\n"))) << r.out;
        std::vector<CapturedJob> kept = m_cups->WaitForJobs(queue, ++jobs);
        ASSERT_EQ(kept.size(), jobs);
        const CapturedJob& job = kept.back();
        EXPECT_EQ(r.out, "request id is " + queue + "-" + std::to_string(job.id) + " (1 file(s))\n");
        EXPECT_EQ(job.title, c.title);
        EXPECT_EQ(job.copies, c.copies);
        std::string text = testpdf::Run("pdftotext " + testpdf::Quote(job.document) + " - 2>/dev/null");
        // Runs of whitespace and form feeds become single spaces, which leaves the one trailing
        // space the expected text adds.
        text = std::regex_replace(text, std::regex("[\\s\\f]+"), " ");
        EXPECT_EQ(text, c.text + " ");
        // Each option only has to appear somewhere in the job's captured option text.
        for (const std::string& option : c.options) EXPECT_NE(job.options.find(option), std::string::npos) << job.options;
    }
}

TEST_F(LpLikePrint, StandardInputIsPrintedUnderLpsName) {
    const std::string queue = m_cups->AddQueue("Stdin");
    // "-" reads the report from standard input, given here as a two-page report.
    RunResult r = RunTessera({"print", "-", "-d", queue}, m_folder, NumberedPagesReport(2));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<CapturedJob> kept = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].title, "(stdin)");
    EXPECT_EQ(testpdf::PageCount(kept[0].document), 2);
}

TEST_F(LpLikePrint, AReportFromAUrlIsNamedWithoutItsQuery) {
    const std::string queue = m_cups->AddQueue("Url");
    testsupport::HttpServer server;
    // The control adds its version to the query; any path serves the report.
    // A "ToPDF" report is printed as the same report from a file is: its
    // chosen pages, and no PDF made or handed to a viewer.
    server.Serve("/reports/monthly.txt", "ToPDF\r\n" + NumberedPagesReport(3));
    // The control's temporary folder is owner-only and set through the environment. Setting the
    // open command to /bin/true means that no viewer runs.
    const fs::path temp = m_folder / "tmp";
    fs::create_directory(temp);
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("TESSERA_TEMP_DIR", temp.c_str(), 1);
    ::setenv("TESSERA_OPEN_COMMAND", "/bin/true", 1);
    RunResult r =
        RunTessera({"print", server.Url("/reports/monthly.txt?token=s3cret"), "-d", queue, "-P", "3,1"}, m_folder);
    ::unsetenv("TESSERA_TEMP_DIR");
    ::unsetenv("TESSERA_OPEN_COMMAND");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<CapturedJob> kept = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].title, "monthly.txt") << "a token in the query is visible to every user of the queue";
    std::string text = testpdf::Run("pdftotext " + testpdf::Quote(kept[0].document) + " - 2>/dev/null");
    // Only pages 3 and 1 of the three print, in that order.
    EXPECT_EQ(std::regex_replace(text, std::regex("[\\s\\f]+"), " "), "Page 3 Page 1 ");
    // The temporary folder must be empty afterwards: nothing is left behind from the download.
    EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(LpLikePrint, PagesPastTheEndBadOptionsAndErrorPagesPrintNothing) {
    const std::string queue = m_cups->AddQueue("Refused");
    testsupport::HttpServer server;
    server.Serve("/gone", "ToPDF\r\n" + NumberedPagesReport(1), 404);
    const std::string gone = server.Url("/gone?id=1");
    struct Case {
        std::string source;
        std::vector<std::string> flags;
        int status;
        std::string err;
    };
    // A bad range syntax, "3-1" or "x", must give status 2 with any message. The other cases give
    // status 1 and an exact message on standard error.
    const Case cases[] = {
        {"monthly.txt", {"-P", "2-9"}, 1, "tessera: monthly.txt: page 9 does not exist: the report has 4 pages\n"},
        {"monthly.txt", {"-P", "3-1"}, 2, ""},
        {"monthly.txt", {"-P", "x"}, 2, ""},
        {"monthly.txt", {"-o", ""}, 1, "tessera: not a job option: \n"},
        {gone, {}, 1, "tessera: Error 53: the report " + gone + " answered HTTP 404 Not Found; nothing was drawn\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"print", c.source, "-d", queue};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        SCOPED_TRACE(args[1] + " " + args.back());
        RunResult r = RunTessera(args, m_folder);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // No request line is printed, since no job was made.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A good job after them all: once it is kept, any job they made would be too.
    RunResult good = RunTessera({"print", "monthly.txt", "-d", queue, "-P", "2", "-t", "good"}, m_folder);
    ASSERT_EQ(good.status, 0) << good.err;
    std::vector<CapturedJob> kept = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].title, "good");
    // Exactly one job on the queue, the good one, shows that none of the refused cases left a job.
    EXPECT_EQ(m_cups->Jobs(queue).size(), 1u);
}

TEST_F(LpLikePrint, AnUnreachableSchedulerIsNamed) {
    // The current CUPS_SERVER is saved and put back once the three runs are done.
    const std::string previous = std::getenv("CUPS_SERVER") != nullptr ? std::getenv("CUPS_SERVER") : "";
    // Port 1 on loopback: nothing listens there.
    ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
    RunResult flagless = RunTessera({"print", "monthly.txt"}, m_folder);
    RunResult named = RunTessera({"print", "monthly.txt", "-d", "Office"}, m_folder);
    RunResult listed = RunTessera({"printers"}, m_folder);
    ::setenv("CUPS_SERVER", previous.c_str(), 1);
    // Printing with no printer named and printing to a named printer fail with the same message.
    for (const RunResult* r : {&flagless, &named}) {
        EXPECT_EQ(r->status, 1);
        EXPECT_EQ(r->err, "tessera: cannot reach the print scheduler at 127.0.0.1:1\n");
    }
    EXPECT_EQ(listed.status, 1);
    // Listing printers reports the same failure, prefixed with what it was trying to do.
    EXPECT_EQ(listed.err, "tessera: cannot list printers: cannot reach the print scheduler at 127.0.0.1:1\n");
}

TEST_F(LpLikePrint, LongListingShowsStateAndDescription) {
    const std::string queue = m_cups->AddQueue("Described", {"-D", "Second floor laser"});
    RunResult r = RunTessera({"printers", "--long"}, m_folder);
    ASSERT_EQ(r.status, 0) << r.err;
    // The long listing is tab-separated: queue name, "-", state and description.
    EXPECT_NE(r.out.find(queue + "\t-\tidle\tSecond floor laser\n"), std::string::npos) << r.out;
}

// Jobs of a queue the scheduler still holds, by `lpstat -o`.
std::string OpenJobs(const PrivateCups& cups, const std::string& queue) {
    // lpstat prints nothing for the queue once the scheduler holds no open jobs.
    return testpdf::Run("lpstat -h " + cups.Server() + " -o " + queue + " 2>/dev/null");
}

TEST_F(LpLikePrint, AnInterruptedPrintLeavesNoJob) {
    const std::string queue = m_cups->AddQueue("Interrupted");
    // Long enough that the job is still being sent when the signal comes.
    std::ofstream(m_folder / "long.txt", std::ios::binary) << NumberedPagesReport(19000);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // StartTessera returns the child's pid without waiting for it to finish.
        const pid_t pid = StartTessera({"print", "long.txt", "-d", queue}, m_folder);
        ASSERT_GT(pid, 0);
        // Wait for the job to exist on the scheduler.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (OpenJobs(*m_cups, queue).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(OpenJobs(*m_cups, queue).empty()) << "the job never began";
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // The exit status is 128 plus the signal number, as shells report it: 130 for SIGINT and
        // 143 for SIGTERM.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // The scheduler gets up to 10 seconds to drop the cancelled job.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!OpenJobs(*m_cups, queue).empty() && std::chrono::steady_clock::now() < settled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(OpenJobs(*m_cups, queue), "");
    }
    // Neither interrupted run left a captured job on the queue.
    EXPECT_TRUE(m_cups->Jobs(queue).empty());
}

}  // namespace
