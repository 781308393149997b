// `tessera print` and `tessera printers` as a user runs them, against the
// tests' private schedulers.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"
#include "tests/support/private_cups.h"
#include "tests/support/run_tessera.h"

namespace {

// Path to the invoice report that the print tests send; the macro is joined with the literal by
// string-literal concatenation, and the checks below expect this report to print as two pages.
const std::string kInvoice = TESSERA_SOURCE_DIR "/examples/invoice.txt";

// Points the programs this test starts at another scheduler for a scope.
class ScopedCupsServer {
public:
    // Saves the current CUPS_SERVER value and then overwrites it in this process's environment, so
    // programs started afterwards by this test find the scheduler named by server.
    explicit ScopedCupsServer(const std::string& server) : m_previous(std::getenv("CUPS_SERVER")) {
        ::setenv("CUPS_SERVER", server.c_str(), 1);
    }
    // Puts the saved value back, so later tests in the same process use the shared scheduler
    // again.
    ~ScopedCupsServer() { ::setenv("CUPS_SERVER", m_previous.c_str(), 1); }

private:
    std::string m_previous;
};

// Runs tessera with a terminal as standard input and `typed` as what the
// user types; standard output and error go to files in folder.
RunResult RunAtTerminal(std::vector<std::string> args, const std::filesystem::path& folder, const std::string& typed) {
    // Prepends the built binary so that argv[0] is both the path execv runs and the program's own
    // name.
    args.insert(args.begin(), TESSERA_BINARY_DIR "/bin/tessera");
    std::vector<char*> argv;
    // argv points into the strings of the by-value args, which stay alive until execv replaces the
    // child.
    for (std::string& a : args) argv.push_back(a.data());
    // execv needs the argument array to end with a null pointer.
    argv.push_back(nullptr);
    const std::filesystem::path outPath = folder / "stdout", errPath = folder / "stderr";
    int master = -1, slave = -1;
    RunResult result;
    // If no pseudo-terminal can be opened, the default RunResult comes back and nothing runs.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return result;
    pid_t pid = ::fork();
    // In the child, setsid starts a new session, detaching it from the test's terminal; the slave
    // side becomes standard input, and standard output and error go to files, so only input is a
    // terminal.
    if (pid == 0) {
        ::setsid();
        // O_TRUNC clears output left by an earlier run in the same folder, so each result holds
        // only this run's text.
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(slave, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(master);
        ::close(slave);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    // The terminal keeps what is typed until the dialog reads it.
    if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) ADD_FAILURE() << "typing";
    // The loop calls waitpid again for as long as it fails, so an interrupted wait does not leave
    // status unset.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    ::close(master);
    // A child killed by a signal leaves result.status at its default value.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // The files are read only after the child has exited, so its output is complete.
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override {
        TESSERA_REQUIRE_CUPS(cups);
        m_cups = cups;
        // The scratch folder is named after the running test, so the stdout and stderr files of
        // different tests do not overwrite each other.
        m_folder = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    PrivateCups* m_cups = nullptr;
    std::filesystem::path m_folder;
};

// Two copies must arrive as one job whose copies count is 2, not as two jobs.
TEST_F(PrintCommand, PutsOneJobWithItsCopiesOnTheNamedQueue) {
    const std::string queue = m_cups->AddQueue("Cli");
    RunResult r = RunTessera({"print", kInvoice, "--printer", queue, "--copies", "2"}, m_folder);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_EQ(jobs[0].title, "invoice.txt");  // named after its file, as lp names a job
    EXPECT_EQ(testpdf::PageCount(jobs[0].document), 2);
    // pdftotext writes the text to standard output when "-" is given as its output file.
    EXPECT_NE(testpdf::Run("pdftotext " + testpdf::Quote(jobs[0].document) + " -").find("INVOICE"), std::string::npos);
}

// Failures that happen at run time exit with 1, unlike bad flags, which exit with 2 in
// BadFlagsExitWithTwo.
TEST_F(PrintCommand, FailuresExitWithOneAndSayWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"NoSuchQueue", {"print", kInvoice, "--printer", "NoSuchQueue_x"}, "no such printer \"NoSuchQueue_x\""},
        {"MissingReport", {"print", "missing.txt", "--printer", "Any"}, "tessera: missing.txt: No such file or directory"},
    };
    for (const Case& k : cases) {
        // SCOPED_TRACE adds the case name to any failure reported inside this loop pass.
        SCOPED_TRACE(k.name);
        RunResult r = RunTessera(k.args, m_folder);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
}

TEST_F(PrintCommand, AReportAnsweredWithAnErrorStatusIsNotPrinted) {
    testsupport::HttpServer server;
    // The body is a valid report line, so if the error status were ignored it would print as a
    // one-page "Not Found" job.
    server.Serve("/gone", "Text^Not Found^1^1", 404);
    const std::string queue = m_cups->AddQueue("Gone");
    // The query string is part of the URL, so the check below also proves that the full URL is
    // quoted in the message.
    const std::string url = server.Url("/gone?id=1");
    RunResult r = RunTessera({"print", url, "--printer", queue}, m_folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(url), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("HTTP 404 Not Found"), std::string::npos) << r.err;
    // A later job is the queue's only one: the error page never became a job.
    ASSERT_EQ(RunTessera({"print", kInvoice, "--printer", queue}, m_folder).status, 0);
    std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    // Two pages identifies the invoice job, not the one-page error page.
    EXPECT_EQ(testpdf::PageCount(jobs[0].document), 2);
}

// A scheduler of this test's own, so that its queue list is exact.
TEST_F(PrintCommand, ListsQueuesDefaultFirstAndPrintsThereWithoutFlags) {
    auto own = PrivateCups::Start(m_folder / "cups");
    ASSERT_NE(own, nullptr);
    // Every run started below talks to this test's own scheduler until the end of the test.
    ScopedCupsServer server(own->Server());

    // Before any queue exists, a print with no --printer fails with exit code 1.
    RunResult none = RunTessera({"print", kInvoice}, m_folder);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no default printer"), std::string::npos) << none.err;

    // The queues are added out of order; the list below expects the default first and then the
    // rest in name order: Gamma, Alpha, Beta.
    for (const char* name : {"Beta", "Alpha", "Gamma"}) own->AddQueueNamed(name);
    own->SetDefault("Gamma");
    RunResult list = RunTessera({"printers"}, m_folder);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "Gamma\tdefault\nAlpha\nBeta\n");

    // Standard input is no terminal: the default queue, one copy.
    RunResult printed = RunTessera({"print", kInvoice}, m_folder);
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::vector<CapturedJob> jobs = own->WaitForJobs("Gamma", 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 1);
    // Alpha has no job, so the job went to the default queue and not to the first queue in name
    // order.
    EXPECT_TRUE(own->Jobs("Alpha").empty());

    // A terminal does not stop a shell loop at a prompt: the default queue again.
    RunResult atTerminal = RunAtTerminal({"print", kInvoice}, m_folder, "");
    ASSERT_EQ(atTerminal.status, 0) << atTerminal.err;
    // A second job on Gamma shows that an empty terminal input did not block or cancel a print run
    // without --dialog.
    EXPECT_EQ(own->WaitForJobs("Gamma", 2).size(), 2u);

    // --dialog at a terminal: the dialog lists the queues, default first.
    struct Answer {
        // Ctrl-D (0x04) is the terminal's end-of-input character, so the dialog reads end of file.
        const char* typed;  // \x04 ends the input
        int status;
        const char* queue;  // where the job goes; empty: nowhere
        int copies;
    };
    // "1\n3\n" picks entry 1 by number with 3 copies; "Beta\n2\n" picks by name; a blank queue
    // answer, a blank copies answer after "3", or end of input each cancel with exit code 1.
    const Answer answers[] = {
        {"1\n3\n", 0, "Gamma", 3},
        {"Beta\n2\n", 0, "Beta", 2},
        {"\n", 1, "", 0},
        {"3\n\n", 1, "", 0},
        {"\x04", 1, "", 0},
    };
    size_t done = 0;
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.typed);
        // The count is taken only for answers that print, so Jobs is never called with an empty
        // queue name.
        const size_t before = *a.queue != '\0' ? own->Jobs(a.queue).size() : 0;
        RunResult r = RunAtTerminal({"print", kInvoice, "--dialog"}, m_folder, a.typed);
        EXPECT_EQ(r.status, a.status) << r.err;
        // The menu is checked even for cancelled answers, so it must be written to standard error
        // before any input is read.
        EXPECT_NE(r.err.find("1) Gamma  (default)\n  2) Alpha\n  3) Beta\n"), std::string::npos) << r.err;
        if (a.status != 0) {
            EXPECT_NE(r.err.find("tessera: printing cancelled"), std::string::npos) << r.err;
            continue;
        }
        // Waiting for one job more than before keeps an earlier job from counting as this run's
        // job; the code reads back() as the newest job.
        std::vector<CapturedJob> kept = own->WaitForJobs(a.queue, before + 1);
        ASSERT_EQ(kept.size(), before + 1);
        EXPECT_EQ(kept.back().copies, a.copies);
        ++done;
    }
    // Gamma holds three jobs: the two runs without flags and answer "1\n3\n"; Beta's job is
    // checked separately.
    EXPECT_EQ(own->Jobs("Gamma").size(), 3u) << "two from the flagless runs, one from the dialog";
    EXPECT_EQ(done, 2u);
}

// r.txt does not exist, and a missing file exits with 1, so the status of 2 shows that these flags
// are rejected before any file is opened.
TEST(PrintCommandUsage, BadFlagsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"print"},
        {"print", "r.txt", "--copies", "0"},
        {"print", "r.txt", "--copies", "40000"},
        {"print", "r.txt", "--printer"},
        {"printers", "extra"},
    };
    // This test does not use the fixture, so it needs no scheduler and only a scratch folder of
    // its own.
    const auto folder = testpdf::ScratchFolder("print-usage");
    for (const auto& args : cases) {
        RunResult r = RunTessera(args, folder);
        // The argument count and the last argument identify which case failed.
        EXPECT_EQ(r.status, 2) << args.size() << " " << args.back();
    }
}

TEST_F(PrintCommand, ProgressShowsOnATerminalOnly) {
    const std::string queue = m_cups->AddQueue("Progress");
    // -d names the queue here, as --printer does in the other tests.
    RunResult plain = RunTessera({"print", kInvoice, "-d", queue}, m_folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // When standard error is not a terminal, a successful run writes nothing to it.
    EXPECT_TRUE(plain.err.empty()) << plain.err;

    // script(1) runs the program on a pseudo-terminal.
    const std::string shown = testpdf::Run("script -qec \"" TESSERA_BINARY_DIR "/bin/tessera print " + kInvoice +
                                           " -d " + queue + "\" /dev/null 2>&1");
    // "2/2 pages" matches the invoice's two pages; script sends the program's terminal output to
    // this command's standard output, and 2>&1 merges its errors into it.
    EXPECT_NE(shown.find("2/2 pages 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("request id is " + queue + "-"), std::string::npos) << shown;
    // Both runs, the plain one and the one on a terminal, must have become jobs.
    EXPECT_EQ(m_cups->WaitForJobs(queue, 2).size(), 2u);
}

}  // namespace
