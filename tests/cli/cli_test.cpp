#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the built program as a user would, in a private folder.
class TesseraCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        const fs::path inPath = m_folder / "stdin", outPath = m_folder / "stdout", errPath = m_folder / "stderr";
        std::ofstream(inPath, std::ios::binary) << input;
        args.insert(args.begin(), TESSERA_BINARY_DIR "/bin/tessera");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        RunResult result;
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
        if (pid < 0) return result;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = ReadAll(outPath);
        result.err = ReadAll(errPath);
        return result;
    }

    fs::path Write(const std::string& name, const std::string& text) const {
        fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path m_folder;
};

struct UsageCase {
    std::vector<std::string> args;
    int status;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << ' ';
}

class CliUsage : public TesseraCli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, ExitStatus) {
    RunResult r = Run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
    if (GetParam().status == 2) {
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(r.err.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(UsageCase{{}, 2}, UsageCase{{"frobnicate"}, 2}, UsageCase{{"--help"}, 0},
                      UsageCase{{"render", "--help"}, 0}, UsageCase{{"script", "--help"}, 0},
                      UsageCase{{"pages", "--help"}, 0}, UsageCase{{"render", "r.txt"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--page", "0"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--page", "two"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--screen-dpi", "-5"}, 2},
                      UsageCase{{"pages"}, 2}, UsageCase{{"script", "a", "b"}, 2}));

TEST_F(TesseraCli, HelpNamesEveryCommand) {
    RunResult r = Run({"--help"});
    for (const char* word : {"render", "pages", "script"}) EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(TesseraCli, ObjectThatCannotBeCreatedFailsWith429) {
    RunResult r = Run({"script", "--object", "No.Such.Object"}, "GetControlVersion\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error 429: ActiveX component can't create object\n");
    EXPECT_TRUE(r.out.empty());
}

TEST_F(TesseraCli, MissingScriptFileFailsWith53) {
    RunResult r = Run({"script", "nothere.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error 53: File not found\n");
}

}  // namespace
