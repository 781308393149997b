// The command-line host loading reports from a loopback server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

class CliUrlTest : public ::testing::Test {
protected:
    CliUrlTest() {
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-url-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        m_folder = pattern;
        m_server.Serve("/report", "FillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nFillRect^2^2^1^1^0^0^0");
    }
    ~CliUrlTest() override { fs::remove_all(m_folder); }

    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        return RunTessera(std::move(args), m_folder, input);
    }

    testsupport::HttpServer m_server;
    fs::path m_folder;
};

TEST_F(CliUrlTest, RenderAndPagesLoadAReportFromAUrl) {
    RunResult render = Run({"render", m_server.Url("/report?id=1"), "--page", "2", "--output", "page.png"});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(ReadAll(m_folder / "page.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
    auto request = m_server.LastRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->path, "/report");
    EXPECT_EQ(request->userAgent, "CorvaneOnline");

    RunResult pages = Run({"pages", m_server.Url("/report?id=1")});
    EXPECT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.out, "2\n");
}

TEST_F(CliUrlTest, AScriptLoadsByGetURLData) {
    RunResult ok = Run({"script"}, "SetHttpUserAgent \"Script Agent\"\nGetURLData \"" + m_server.Url("/report?id=2") +
                                       "\"\nNextPage\n");
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ(m_server.LastRequest()->userAgent, "Script Agent");

    RunResult refused = Run({"script"}, "GetURLData \"file:///etc/passwd?\"\n");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE((refused.out + refused.err).find("scheme"), std::string::npos) << refused.out << refused.err;
}

}  // namespace
