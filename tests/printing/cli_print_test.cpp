// `tessera print` and `tessera printers` as a user runs them, against the
// tests' private schedulers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/private_cups.h"
#include "tests/support/run_tessera.h"

namespace {

const std::string kInvoice = TESSERA_SOURCE_DIR "/examples/invoice.txt";

// Points the programs this test starts at another scheduler for a scope.
class ScopedCupsServer {
public:
    explicit ScopedCupsServer(const std::string& server) : m_previous(std::getenv("CUPS_SERVER")) {
        ::setenv("CUPS_SERVER", server.c_str(), 1);
    }
    ~ScopedCupsServer() { ::setenv("CUPS_SERVER", m_previous.c_str(), 1); }

private:
    std::string m_previous;
};

class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateCups::Installed()) GTEST_SKIP() << "cupsd is not installed: printing tests skipped";
        m_cups = PrivateCups::Shared();
        ASSERT_NE(m_cups, nullptr) << "the private cupsd did not start";
        m_folder = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    PrivateCups* m_cups = nullptr;
    std::filesystem::path m_folder;
};

TEST_F(PrintCommand, PutsOneJobWithItsCopiesOnTheNamedQueue) {
    const std::string queue = m_cups->AddQueue("Cli");
    RunResult r = RunTessera({"print", kInvoice, "--printer", queue, "--copies", "2"}, m_folder);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_EQ(jobs[0].title, "Corvane Online");
    EXPECT_EQ(testpdf::PageCount(jobs[0].document), 2);
    EXPECT_NE(testpdf::Run("pdftotext " + testpdf::Quote(jobs[0].document) + " -").find("INVOICE"), std::string::npos);
}

TEST_F(PrintCommand, FailuresExitWithOneAndSayWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"NoSuchQueue", {"print", kInvoice, "--printer", "NoSuchQueue_x"}, "no such printer \"NoSuchQueue_x\""},
        {"MissingReport", {"print", "missing.txt", "--printer", "Any"}, "Error 53"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RunResult r = RunTessera(k.args, m_folder);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
}

// A scheduler of this test's own, so that its queue list is exact.
TEST_F(PrintCommand, ListsQueuesDefaultFirstAndPrintsThereWithoutFlags) {
    auto own = PrivateCups::Start(m_folder / "cups");
    ASSERT_NE(own, nullptr);
    ScopedCupsServer server(own->Server());

    RunResult none = RunTessera({"print", kInvoice}, m_folder);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no default printer"), std::string::npos) << none.err;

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
    EXPECT_TRUE(own->Jobs("Alpha").empty());
}

}  // namespace
