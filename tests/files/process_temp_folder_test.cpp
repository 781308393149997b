#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/files/temp_folder.h"
#include "platform/settings/settings.h"
#include "tests/files/scratch.h"

namespace fs = std::filesystem;
using files_test::Scratch;

namespace {

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child process running body; what it writes to its pipe comes back from
// Result(), its exit status from Wait().
class Child {
public:
    // body gets the write end of the result pipe and the read end of the
    // release pipe (end of file once the parent calls Release()).
    explicit Child(const std::function<int(int result, int release)>& body) {
        int result[2];
        int release[2];
        if (::pipe(result) != 0 || ::pipe(release) != 0) throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(result[0]);
            ::close(release[1]);
            ::_exit(body(result[1], release[0]));
        }
        ::close(result[1]);
        ::close(release[0]);
        m_result = result[0];
        m_release = release[1];
    }
    ~Child() {
        Release();
        Wait();
        ::close(m_result);
    }
    // Reads one line that the child wrote.
    std::string Result() {
        std::string line;
        char c;
        while (::read(m_result, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void Release() {
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
    }
    int Wait() {
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = 0;
        }
        return m_status;
    }

private:
    pid_t m_pid = 0;
    int m_result = -1;
    int m_release = -1;
    int m_status = -1;
};

void Say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

void WaitForRelease(int fd) {
    char c;
    while (::read(fd, &c, 1) > 0) {
    }
}

class ProcessTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { settings::Mutable().tempFolder = m_scratch / "private"; }
    void TearDown() override { settings::Mutable().tempFolder = m_saved; }

    Scratch m_scratch;
    fs::path m_saved = settings::Current().tempFolder;
};

TEST_F(ProcessTempFolderTest, IsMadePrivateAtFirstUseInsideThePrivateFolder) {
    const fs::path folder = files::ProcessTempFolder();
    EXPECT_EQ(folder.parent_path(), files::PrivateTempFolder());
    const std::string prefix = "run-" + std::to_string(::getpid()) + "-";
    EXPECT_TRUE(folder.filename().string().starts_with(prefix)) << folder;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(files::ProcessTempFolder(), folder);
    // Made again when something removed it meanwhile.
    fs::remove_all(folder);
    EXPECT_EQ(files::ProcessTempFolder(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ProcessTempFolderTest, IsCheckedAgainWhenSomethingElseTookItsPlace) {
    // Each use after the first looks once at the folder; whatever changed
    // since goes through the whole check again.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool refused;
    };
    const Case cases[] = {
        {"a link to another folder", [&](const fs::path& folder) {
             fs::remove_all(folder);
             fs::create_directory(m_scratch / "elsewhere");
             fs::permissions(m_scratch / "elsewhere", fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(m_scratch / "elsewhere", folder);
         }, true},
        {"opened to others", [](const fs::path& folder) { ::chmod(folder.c_str(), 0755); }, true},
        {"a file", [](const fs::path& folder) {
             fs::remove_all(folder);
             std::ofstream(folder) << "x";
         }, true},
        {"a new private folder", [](const fs::path& folder) {
             fs::remove_all(folder);
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = files::ProcessTempFolder();
        c.change(folder);
        if (c.refused) {
            EXPECT_THROW(files::ProcessTempFolder(), automation::AutomationError);
            fs::remove_all(m_scratch / "elsewhere");
            std::error_code ignored;
            fs::remove(folder, ignored);
            fs::remove_all(folder, ignored);
        } else {
            EXPECT_EQ(files::ProcessTempFolder(), folder);
        }
    }
    EXPECT_TRUE(fs::is_directory(files::ProcessTempFolder()));
}

TEST_F(ProcessTempFolderTest, TwoProcessesMakingFilesOfTheSameNamesAtOnceKeepTheirOwn) {
    const char* const names[] = {"KVRMain.pdf", "KVRTmp1.pdf", "KVRMerge.pdf", "KVR0001.TMP"};
    auto run = [&names](const std::string& mine) {
        return [&names, mine](int result, int release) {
            const fs::path folder = files::ProcessTempFolder();
            for (const char* name : names) std::ofstream(folder / name, std::ios::binary) << mine;
            Say(result, folder.string());
            // Both have written before either looks.
            WaitForRelease(release);
            for (const char* name : names) {
                if (Read(folder / name) != mine) return 1;
            }
            return 0;
        };
    };
    Child first(run("first"));
    Child second(run("second"));
    const std::string firstFolder = first.Result();
    const std::string secondFolder = second.Result();
    first.Release();
    second.Release();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_NE(firstFolder, secondFolder);
    EXPECT_FALSE(firstFolder.empty());
}

TEST_F(ProcessTempFolderTest, FoldersOfFinishedProcessesGoAtALaterStartNotAtExit) {
    auto makeFolder = [](bool stay) {
        return [stay](int result, int release) {
            const fs::path folder = files::ProcessTempFolder();
            std::ofstream(folder / "KVRMain.pdf") << "finished report";
            Say(result, folder.string());
            if (stay) WaitForRelease(release);
            return 0;
        };
    };
    Child finished(makeFolder(false));
    const fs::path finishedFolder = finished.Result();
    finished.Wait();
    // Its exit left the finished PDF for the reader.
    EXPECT_EQ(Read(finishedFolder / "KVRMain.pdf"), "finished report");
    Child running(makeFolder(true));
    const fs::path runningFolder = running.Result();

    const fs::path base = files::PrivateTempFolder();
    const fs::path outside = m_scratch / "outside";
    fs::create_directory(outside);
    Scratch::Write(outside / "keep");
    struct Planted {
        std::string name;
        bool link;  // a symbolic link to `outside` instead of a folder
        bool stays;
    };
    const Planted planted[] = {
        {"run-" + std::to_string(::getpid()) + "-1", false, false},  // a number reused by a later process
        {"run-2147483646-5", false, false},                          // no such process
        {"run-1-1", true, true},                                     // a link is never followed or removed
        {"run-x", false, true},                                      // not a run folder's name
        {"notes", false, true},
    };
    for (const Planted& p : planted) {
        if (p.link) {
            fs::create_directory_symlink(outside, base / p.name);
        } else {
            fs::create_directory(base / p.name);
            Scratch::Write(base / p.name / "file");
        }
    }

    // This process's first use of the folder is the later start.
    const fs::path own = files::ProcessTempFolder();
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_FALSE(fs::exists(finishedFolder));
    EXPECT_EQ(Read(runningFolder / "KVRMain.pdf"), "finished report");
    for (const Planted& p : planted) {
        EXPECT_EQ(fs::exists(fs::symlink_status(base / p.name)), p.stays) << p.name;
    }
    EXPECT_TRUE(fs::exists(outside / "keep"));
    running.Release();
    EXPECT_EQ(running.Wait(), 0);
}

TEST_F(ProcessTempFolderTest, AFolderHoldingADocumentHandedToAReaderStaysADay) {
    // A run that handed its PDF to a reader and ended as a host ends.
    Child handedOver([](int result, int) {
        const fs::path folder = files::ProcessTempFolder();
        std::ofstream(folder / "KVRMain.pdf") << "for the reader";
        std::ofstream(folder / "KVRTmp1.pdf") << "work file";
        files::KeepAfterRun(folder / "KVRMain.pdf");
        files::RemoveProcessTempFolder();
        Say(result, folder.string());
        return 0;
    });
    const fs::path folder = handedOver.Result();
    EXPECT_EQ(handedOver.Wait(), 0);
    EXPECT_EQ(Read(folder / "KVRMain.pdf"), "for the reader");
    EXPECT_FALSE(fs::exists(folder / "KVRTmp1.pdf"));

    // A later run: its first use of the folder sweeps finished runs.
    auto laterRun = [] {
        Child later([](int result, int) {
            Say(result, files::ProcessTempFolder().string());
            return 0;
        });
        later.Result();
        return later.Wait();
    };
    EXPECT_EQ(laterRun(), 0);
    EXPECT_EQ(Read(folder / "KVRMain.pdf"), "for the reader") << "the reader may not have opened it yet";

    // Once what it kept is a day old, the next run takes it away.
    const auto dayAndAnHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(25);
    for (const auto& entry : fs::directory_iterator(folder)) fs::last_write_time(entry.path(), dayAndAnHourAgo);
    EXPECT_EQ(laterRun(), 0);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ProcessTempFolderTest, EveryFolderTheProcessMadeGoesAtItsEndAndOnlyThose) {
    // A library caller may name another private folder for each call: the
    // end of the process takes the run folder made in each, with what the
    // calls left there.
    Child caller([this](int result, int) {
        for (const char* base : {"first", "second", "first"}) {
            settings::Mutable().tempFolder = m_scratch / base;
            const fs::path folder = files::ProcessTempFolder();
            std::ofstream(folder / "KVRMain.pdf") << "a customer's invoice";
            Say(result, folder.string());
        }
        files::RemoveProcessTempFolder();
        return 0;
    });
    std::vector<fs::path> made;
    for (int call = 0; call < 3; ++call) made.emplace_back(caller.Result());
    EXPECT_EQ(caller.Wait(), 0);
    EXPECT_EQ(made[0], made[2]);
    for (const fs::path& folder : made) EXPECT_FALSE(fs::exists(folder)) << folder;

    // A child forked after the parent made its folder has none of its own
    // to remove: the parent's stays.
    const fs::path parents = files::ProcessTempFolder();
    Child forked([](int, int) {
        files::RemoveProcessTempFolder();
        return 0;
    });
    EXPECT_EQ(forked.Wait(), 0);
    EXPECT_TRUE(fs::is_directory(parents));
}

}  // namespace
