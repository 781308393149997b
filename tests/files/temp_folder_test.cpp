/*
 * Checks where files::PrivateTempFolder puts the private folder and when it refuses. A non-empty
 * tempFolder setting is used as named. Otherwise an absolute, private XDG_RUNTIME_DIR is used,
 * else TMPDIR, each with the user's own folder name added. The fixture clears the setting, unsets
 * the runtime variable and points TMPDIR at a fresh scratch folder, so every test starts from an
 * empty base. Each refusal is expected to end in the same error code, 75.
 */
#include "platform/files/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"
#include "tests/files/scratch.h"
#include "tests/support/error_of.h"

namespace fs = std::filesystem;
using files_test::Scratch;

namespace {

// Remembers the variable's value at construction, or that it was unset, and puts exactly that back
// at destruction, whatever Set and Unset did in between; m_name is kept as a pointer, so it must
// outlive the guard.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) m_old = v;
    }
    ~EnvironmentGuard() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    void Set(const fs::path& value) { ::setenv(m_name, value.c_str(), 1); }
    void Unset() { ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class TempFolderTest : public ::testing::Test {
protected:
    Scratch scratch;
    // Members are built before SetUp runs, so the guards capture the environment before SetUp
    // changes it, and they restore it only after TearDown.
    EnvironmentGuard runtime{"XDG_RUNTIME_DIR"};
    EnvironmentGuard tmpdir{"TMPDIR"};
    fs::path saved = settings::Current().tempFolder;
    // For an effective user id of 1000 this is "tessera-1000", the folder made inside TMPDIR or
    // the runtime folder.
    std::string ownName = "tessera-" + std::to_string(::geteuid());

    void SetUp() override {
        // Empty, so the environment alone decides the place.
        settings::Mutable().tempFolder.clear();
        runtime.Unset();
        tmpdir.Set(scratch.Path());
    }
    void TearDown() override { settings::Mutable().tempFolder = saved; }

    // lstat reports a link itself rather than its target; if lstat fails, st stays zeroed, so the
    // mode is 0 and both the S_ISDIR and the 0700 checks fail.
    static mode_t ModeOf(const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode;
    }
};

TEST_F(TempFolderTest, MadePrivateUnderTmpdir) {
    const fs::path folder = files::PrivateTempFolder();
    EXPECT_EQ(folder, scratch / ownName);
    EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
    // The 0777 mask keeps only the permission bits, dropping the file type.
    EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
    // Asking again finds the same folder.
    EXPECT_EQ(files::PrivateTempFolder(), folder);
}

TEST_F(TempFolderTest, PrefersAPrivateRuntimeFolder) {
    const fs::path run = scratch / "run";
    fs::create_directory(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    runtime.Set(run);
    // owner_all with replace gives mode 0700, so the runtime folder counts as private and wins
    // over TMPDIR.
    EXPECT_EQ(files::PrivateTempFolder(), run / ownName);

    // A runtime folder others can enter is not used.
    fs::permissions(run, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::replace);
    // Others may now enter it, so the result falls back to the folder under TMPDIR.
    EXPECT_EQ(files::PrivateTempFolder(), scratch / ownName);
    // A relative runtime path is passed over the same way.
    runtime.Set("relative/run");
    EXPECT_EQ(files::PrivateTempFolder(), scratch / ownName);
}

TEST_F(TempFolderTest, RefusesALinkInItsPlace) {
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(elsewhere, scratch / ownName);
    // Even a link to a folder of mode 0700 is refused.
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);
}

TEST_F(TempFolderTest, RefusesAFolderOthersCanUse) {
    fs::create_directory(scratch / ownName);
    // For the folder under TMPDIR, others merely reading and entering is enough to refuse it,
    // unlike a folder named by the setting below.
    fs::permissions(scratch / ownName, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);
}

TEST_F(TempFolderTest, RefusesAFileInItsPlace) {
    Scratch::Write(scratch / ownName);
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);
}

TEST_F(TempFolderTest, RefusesAFolderOfAnotherUser) {
    // Only root may chown a folder to another owner.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    fs::create_directory(scratch / ownName);
    fs::permissions(scratch / ownName, fs::perms::owner_all, fs::perm_options::replace);
    // As root, the effective user id is 0, so an owner of 65534 is someone else.
    ASSERT_EQ(::chown((scratch / ownName).c_str(), 65534, 65534), 0);
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);
}

TEST_F(TempFolderTest, ASettingNamesTheFolder) {
    const fs::path chosen = scratch / "chosen";
    settings::Mutable().tempFolder = chosen;
    // The setting's path is used as it stands, with no user name appended, and it is made with
    // mode 0700.
    EXPECT_EQ(files::PrivateTempFolder(), chosen);
    EXPECT_EQ(ModeOf(chosen) & 0777, 0700u);

    // An existing folder of the user may be readable by others, never writable.
    fs::permissions(chosen, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(files::PrivateTempFolder(), chosen);
    // Adding write for others turns the accepted folder into a refused one.
    fs::permissions(chosen, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);

    settings::Mutable().tempFolder = scratch / "link";
    // The link points at a folder that was just accepted, yet it is refused.
    fs::create_directory_symlink(scratch / "chosen", scratch / "link");
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);

    // A missing parent is not created; the call fails instead.
    settings::Mutable().tempFolder = scratch / "missing" / "deeper";
    EXPECT_EQ(ErrorOf([] { files::PrivateTempFolder(); }), 75);
}

}  // namespace
