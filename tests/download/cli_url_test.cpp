// The command-line host loading reports from a loopback server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/http_server.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class CliUrlTest : public ::testing::Test {
protected:
    CliUrlTest() {
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-url-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no private folder");
        m_folder = pattern;
        m_server.Serve("/report", "FillRect^1^1^1^1^0^0^0\r\nPageBreak\r\nFillRect^2^2^1^1^0^0^0");
    }
    ~CliUrlTest() override { fs::remove_all(m_folder); }

    static std::string ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        const fs::path inPath = m_folder / "stdin", outPath = m_folder / "stdout", errPath = m_folder / "stderr";
        std::ofstream(inPath, std::ios::binary) << input;
        args.insert(args.begin(), TESSERA_BINARY_DIR "/bin/tessera");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            int in = ::open(inPath.c_str(), O_RDONLY);
            int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || ::chdir(m_folder.c_str()) != 0) ::_exit(127);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        RunResult result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = ReadAll(outPath);
        result.err = ReadAll(errPath);
        return result;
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
