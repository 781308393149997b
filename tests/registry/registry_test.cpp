/*
 * Tests the registry module, which keeps keys and named values in a text file that the settings or
 * XDG_DATA_HOME point at. Each RegistryTest gets the file in a fresh private folder through
 * ScopedRegistryFile. The cases cover a missing file, round trips, letter case, path separators,
 * escaping, direct children, subtree deletion and leftover files. They also cover a write into a
 * read-only folder, run in a forked child as an unprivileged user, and four threads writing at
 * once.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/settings/settings.h"
#include "tests/support/scoped_registry.h"

namespace {

namespace fs = std::filesystem;

// Points the registry at a file in a fresh private folder for each test.
class RegistryTest : public ::testing::Test {
protected:
    // Returns the registry file's whole text, so a test can check its layout rather than only what
    // the API reads back.
    std::string FileText() const {
        std::ifstream in(registry::File());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScopedRegistryFile m_registry{"tessera-registry"};
    // Binds to m_registry's folder, which works only because m_registry is declared first and so
    // is built before this reference.
    const fs::path& m_folder = m_registry.Folder();
};

// None of these reads or deletes creates the file as a side effect.
TEST_F(RegistryTest, MissingFileReadsAsEmpty) {
    EXPECT_FALSE(registry::GetValue("Tessera.TesseraCtrl\\CLSID").has_value());
    EXPECT_FALSE(registry::KeyExists("CLSID"));
    EXPECT_TRUE(registry::SubKeys("CLSID").empty());
    EXPECT_TRUE(registry::DeleteTree("CLSID"));  // missing counts as success
    EXPECT_FALSE(fs::exists(registry::File()));
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    ASSERT_TRUE(registry::SetValue("CLSID\\{ABC}\\InprocServer32", "", "/lib/x.so"));
    ASSERT_TRUE(registry::SetValue("CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Apartment"));
    ASSERT_TRUE(registry::SetValue("CLSID\\{ABC}\\Control", "", ""));
    EXPECT_EQ(registry::GetValue("CLSID\\{ABC}\\InprocServer32"), "/lib/x.so");
    EXPECT_EQ(registry::GetValue("CLSID\\{ABC}\\InprocServer32", "ThreadingModel"), "Apartment");
    // An empty default value exists and differs from a missing one.
    EXPECT_EQ(registry::GetValue("CLSID\\{ABC}\\Control"), "");
    // Writing a deep key creates its parents without values, so they exist but their default value
    // reads as absent.
    EXPECT_FALSE(registry::GetValue("CLSID\\{ABC}").has_value());
    // Parents were created.
    EXPECT_TRUE(registry::KeyExists("CLSID"));
    EXPECT_TRUE(registry::KeyExists("CLSID\\{ABC}"));
}

// All three writes land on the same key and value name despite their spelling, so the last write,
// Apartment, wins.
TEST_F(RegistryTest, KeysAndValueNamesIgnoreLetterCase) {
    ASSERT_TRUE(registry::SetValue("KVRUTIL.KVRUtilCtrl.1\\CLSID", "", "{X}"));
    ASSERT_TRUE(registry::SetValue("kvrutil.kvrutilctrl.1\\clsid", "ThreadingModel", "Both"));
    ASSERT_TRUE(registry::SetValue("KVRUTIL.KVRUTILCTRL.1\\CLSID", "threadingmodel", "Apartment"));
    EXPECT_EQ(registry::GetValue("Kvrutil.KvrUtilCtrl.1\\Clsid"), "{X}");
    EXPECT_EQ(registry::GetValue("KVRUTIL.KVRUtilCtrl.1\\CLSID", "THREADINGMODEL"), "Apartment");
    // The key keeps the spelling it was created with.
    EXPECT_EQ(registry::SubKeys("kvrutil.kvrutilctrl.1"), std::vector<std::string>{"CLSID"});
}

// Leading, trailing and doubled separators collapse, so this key is stored as A\B. A path made
// only of separators names no key, so the write fails.
TEST_F(RegistryTest, SeparatorsAtTheEndsAndDoubledAreIgnored) {
    ASSERT_TRUE(registry::SetValue("\\A\\\\B\\", "", "v"));
    EXPECT_EQ(registry::GetValue("A\\B"), "v");
    EXPECT_FALSE(registry::SetValue("\\", "", "v"));
    EXPECT_FALSE(registry::GetValue("").has_value());
}

// The value holds a tab, three line breaks, percent signs and a backslash. The file still ends up
// with exactly two newlines, so none of these characters reach the file raw.
TEST_F(RegistryTest, AwkwardTextSurvivesTheFile) {
    const std::string text = "tab\there\nline\r\n100% %09 back\\slash";
    ASSERT_TRUE(registry::SetValue("K", "name\twith tab", text));
    EXPECT_EQ(registry::GetValue("K", "name\twith tab"), text);
    // One line per key, whatever the text holds.
    std::string file = FileText();
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
}

// A\c\E merges into C by letter case, and A-B and AB are not children of A. The match must end at
// a separator, not at a shared prefix.
TEST_F(RegistryTest, SubKeysListsOnlyDirectChildren) {
    for (const char* key : {"A\\B", "A\\C\\D", "A-B\\X", "AB", "A\\c\\E"}) ASSERT_TRUE(registry::SetValue(key, "", "1"));
    EXPECT_EQ(registry::SubKeys("A"), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(registry::SubKeys(""), (std::vector<std::string>{"A", "A-B", "AB"}));
    EXPECT_TRUE(registry::SubKeys("A\\B").empty());
}

// The deletion ignores letter case and removes P with its whole subtree. It keeps P-other and P.1,
// which only share P as a prefix.
TEST_F(RegistryTest, DeleteTreeRemovesTheKeyAndEverythingBelowOnly) {
    for (const char* key : {"P\\CLSID", "P\\CLSID\\Deep", "P-other", "P.1\\CLSID", "Q"}) {
        ASSERT_TRUE(registry::SetValue(key, "", "1"));
    }
    ASSERT_TRUE(registry::DeleteTree("p"));
    EXPECT_FALSE(registry::KeyExists("P"));
    EXPECT_FALSE(registry::KeyExists("P\\CLSID\\Deep"));
    EXPECT_TRUE(registry::KeyExists("P-other"));
    EXPECT_TRUE(registry::KeyExists("P.1\\CLSID"));
    EXPECT_TRUE(registry::KeyExists("Q"));
    EXPECT_TRUE(registry::DeleteTree("P"));  // already gone
}

// After five rewrites, any file in the folder besides the registry and its lock file fails the
// test.
TEST_F(RegistryTest, WritesLeaveNoTemporaryFilesBehind) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(registry::SetValue("K", "n", std::to_string(i)));
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "registry.tsv" || name == "registry.tsv.lock") << name;
    }
}

// Runs body in a child process as the user "nobody" when this process is
// root (root writes anywhere, so a permission test run as root would prove
// nothing), as this user otherwise; `folder` and everything in it are handed
// to that user first. Returns what went wrong, as body or the child's end
// reports it: empty when every check held.
std::string AsUnprivilegedUser(const fs::path& folder, const std::function<std::string()>& body) {
    // The pipe carries the child's failure text to the parent, which reads until the child's end
    // closes.
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        std::string failed;
        // Only a root process switches user; otherwise the body runs as the current user.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) {
                failed = "there is no user nobody";
            } else {
                // Ownership is handed over while still root, because the child can no longer chown
                // once it has dropped privileges. Failures here are ignored, and a later check in
                // the body shows them.
                std::error_code ec;
                (void)!::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid);
                for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
                    (void)!::lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid);
                }
                // Supplementary groups and the group must go before setuid, which removes the
                // right to change them. The final geteuid check confirms root is really gone.
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0 ||
                    ::geteuid() == 0) {
                    failed = "cannot become nobody";
                }
            }
        }
        // The body runs only after a successful switch. The child then leaves by _exit, so the
        // parent's atexit handlers and buffered output don't run a second time.
        if (failed.empty()) failed = body();
        (void)!::write(report[1], failed.data(), failed.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string failed;
    char buffer[256];
    // The loop ends when read returns 0, which happens only once every write end is closed. That
    // is why the parent closed its own copy first.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) failed.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    // If fork failed, pid is negative and nothing was read, so the result is just this note.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failed += " (the child did not end normally)";
    }
    return failed;
}

// The body runs in the forked child. It removes write permission from the folder and expects
// SetValue to fail while the old value survives. It restores permission before reading, so the
// folder can still be cleaned up.
TEST_F(RegistryTest, UnwritableFolderReportsFailure) {
    ASSERT_TRUE(registry::SetValue("K", "", "old"));
    const std::string failed = AsUnprivilegedUser(m_folder, [&]() -> std::string {
        if (::chmod(m_folder.c_str(), 0500) != 0) return "cannot take the folder's write permission away";
        std::string wrong;
        if (registry::SetValue("K", "", "new")) wrong += "a write into the unwritable folder succeeded; ";
        if (::chmod(m_folder.c_str(), 0700) != 0) wrong += "cannot give the write permission back; ";
        if (registry::GetValue("K") != "old") wrong += "the old value is gone; ";
        return wrong;
    });
    EXPECT_EQ(failed, "");
}

// Four threads each write 10 value names under their own key into one shared file. All 40 must be
// readable afterwards, so no writer may replace the file with a copy that lacks another's values.
TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate) {
    // Each thread stands for a process registering its own class.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) registry::SetValue("T" + std::to_string(t), std::to_string(i), "x");
        });
    }
    for (auto& w : writers) w.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(registry::GetValue("T" + std::to_string(t), std::to_string(i)));
    }
}

// With the setting cleared, the file goes under XDG_DATA_HOME, so /data/home gives
// /data/home/tessera/registry. Without that variable, the last two path parts stay the same.
TEST(RegistryFile, DefaultsUnderTheUsersDataFolder) {
    fs::path saved = settings::Current().registryFile;
    settings::Mutable().registryFile.clear();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = xdg ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(registry::File(), fs::path("/data/home/tessera/registry"));
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(registry::File().filename(), "registry");
    EXPECT_EQ(registry::File().parent_path().filename(), "tessera");
    // If the variable was unset at the start, it stays unset, as the earlier unsetenv left it.
    if (xdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    settings::Mutable().registryFile = saved;
}

}  // namespace
