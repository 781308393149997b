/*
 * Tests the temp-file helpers. MakeTempFileName builds folder + prefix + four hex digits + ".TMP",
 * creates an empty file only when the number is zero, and uses a private per-process folder when
 * the folder is empty. FileExists and DeleteFileQuietly are checked against real files in a
 * scratch folder. The fixture points the temp-folder setting at a folder inside the scratch area
 * that does not exist yet, and restores the setting afterwards.
 */
#include "pagecontrol/document/file_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/files/temp_folder.h"
#include "platform/settings/settings.h"
#include "tests/files/scratch.h"

namespace fs = std::filesystem;
using files_test::Scratch;
using tessera::DeleteFileQuietly;
using tessera::FileExists;
using tessera::MakeTempFileName;

namespace {

class FileFunctionsTest : public ::testing::Test {
protected:
    // Declared before saved, so scratch is built first; saved copies the setting when the fixture
    // is constructed, before SetUp changes it.
    Scratch scratch;
    fs::path saved = settings::Current().tempFolder;

    // The "private" folder is not created here; the tests expect MakeTempFileName to create it on
    // first use.
    void SetUp() override { settings::Mutable().tempFolder = scratch / "private"; }
    void TearDown() override { settings::Mutable().tempFolder = saved; }
};

// folder/KVR + four upper-case hex digits + .TMP
bool IsTempName(const std::string& name, const std::string& folder) {
    const std::string head = folder + "/KVR";
    // The 8 characters after head are four hex digits plus ".TMP"; for folder "/t" a match is
    // "/t/KVR01F4.TMP".
    if (name.size() != head.size() + 8 || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < head.size() + 4; ++i) {
        // Only digits and upper-case A to F pass, which matches the upper-case hex the name cases
        // expect.
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'A' || name[i] > 'F')) return false;
    }
    return name.compare(head.size() + 4, 4, ".TMP") == 0;
}

struct NameCase {
    std::string folder;
    std::string prefix;
    int32_t unique;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.folder << " " << c.prefix << " " << c.unique; }

class TempNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TempNameTest, GivenNumberNamesWithoutCreating) {
    const NameCase& c = GetParam();
    std::string fileName = "unchanged";
    EXPECT_TRUE(MakeTempFileName(c.folder, c.prefix, c.unique, fileName));
    EXPECT_EQ(fileName, c.expected);
    // symlink_status also sees a dangling link, so a nonzero number must leave nothing at all at
    // the name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(fileName)));
}

// The number becomes its low 16 bits as four upper-case hex digits: 500 gives 01F4, 0x1ABCD gives
// ABCD and -1 gives FFFF. The prefix keeps at most three characters, so "KVRX" gives "KVR" and the
// multi-byte prefix keeps five of its six bytes. A trailing slash on the folder is not doubled,
// and both folder and prefix are cut at an embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, TempNameTest,
    ::testing::Values(NameCase{"/nonexistent/cache", "KVR", 1, "/nonexistent/cache/KVR0001.TMP"},
                      NameCase{"/nonexistent/cache/", "KVRX", 500, "/nonexistent/cache/KVR01F4.TMP"},
                      NameCase{"/nonexistent", "ab", 0xABCD, "/nonexistent/abABCD.TMP"},
                      NameCase{"/nonexistent", "", 10, "/nonexistent/000A.TMP"},
                      NameCase{"/nonexistent", "KVR", 0x1ABCD, "/nonexistent/KVRABCD.TMP"},
                      NameCase{"/nonexistent", "KVR", -1, "/nonexistent/KVRFFFF.TMP"},
                      NameCase{"/nonexistent", "\xC3\xA9t\xC3\xA9s", 2, "/nonexistent/\xC3\xA9t\xC3\xA9" "0002.TMP"},
                      NameCase{std::string("/nonexistent\0/x", 15), std::string("KV\0R", 4), 3,
                               "/nonexistent/KV0003.TMP"}));

TEST_F(FileFunctionsTest, AnEmptyFolderMeansThisProcesssPrivateFolder) {
    std::string fileName;
    ASSERT_TRUE(MakeTempFileName("", "KVR", 7, fileName));
    const fs::path own = files::ProcessTempFolder();
    // The process folder sits inside the configured folder, and both are expected to allow only
    // their owner (mode 0700).
    EXPECT_EQ(own.parent_path(), scratch / "private");
    EXPECT_EQ(fileName, (own / "KVR0007.TMP").string());
    for (const fs::path& folder : {scratch / "private", own}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST_F(FileFunctionsTest, NumberZeroCreatesANewEmptyFile) {
    std::string first;
    std::string second;
    // "KVRpdf" is cut to "KVR", so IsTempName's fixed "KVR" head still matches the created name.
    ASSERT_TRUE(MakeTempFileName("", "KVRpdf", 0, first));
    ASSERT_TRUE(MakeTempFileName(scratch.Path().string(), "KVR", 0, second));
    EXPECT_TRUE(IsTempName(first, files::ProcessTempFolder().string())) << first;
    EXPECT_TRUE(IsTempName(second, scratch.Path().string())) << second;
    for (const std::string& name : {first, second}) {
        struct stat st {};
        ASSERT_EQ(::lstat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        // Mode 0600 means the new empty file can be read and written only by its owner.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(FileFunctionsTest, FailuresLeaveTheNameAlone) {
    std::string fileName = "unchanged";
    // The private folder cannot be made.
    settings::Mutable().tempFolder = scratch / "missing" / "deeper";
    // Only the last folder level is made: with "missing" absent, "deeper" cannot be created and
    // the call fails.
    EXPECT_FALSE(MakeTempFileName("", "KVR", 1, fileName));
    // No file can be made in a folder that does not exist.
    EXPECT_FALSE(MakeTempFileName((scratch / "missing").string(), "KVR", 0, fileName));
    // A prefix cannot lead into another folder.
    EXPECT_FALSE(MakeTempFileName(scratch.Path().string(), "../", 1, fileName));
    EXPECT_FALSE(MakeTempFileName(scratch.Path().string(), "a/b", 0, fileName));
    // All four failures must leave the output string as it was, so no partial name reaches the
    // caller.
    EXPECT_EQ(fileName, "unchanged");
}

TEST_F(FileFunctionsTest, FileExistsTestsTheBarePath) {
    const fs::path file = scratch / "a b.pdf";
    Scratch::Write(file);
    const std::string path = file.string();
    EXPECT_TRUE(FileExists(path));
    // Blanks and one pair of quotes are stripped first. The text inside the quotes here ends in a
    // backslash, and one trailing backslash or slash is still accepted, while two trailing
    // backslashes are not.
    EXPECT_TRUE(FileExists("  \"" + path + "\\\"  "));
    EXPECT_TRUE(FileExists("\"" + path + "\""));
    EXPECT_TRUE(FileExists(path + "/"));
    EXPECT_FALSE(FileExists(path + "\\\\"));
    // A folder is not a file, so its path gives false.
    EXPECT_FALSE(FileExists(scratch.Path().string()));
    EXPECT_FALSE(FileExists((scratch / "missing.pdf").string()));
    // A lone quote and the empty string both give false rather than raising.
    EXPECT_FALSE(FileExists("\""));
    EXPECT_FALSE(FileExists(""));
}

TEST_F(FileFunctionsTest, DeleteFileQuietly) {
    Scratch::Write(scratch / "KVR0001.TMP.gif");
    Scratch::Write(scratch / "KVR0002.TMP.png");
    Scratch::Write(scratch / "KVRMain.pdf");
    // The wildcard in the last component matches both ".TMP." files but not KVRMain.pdf, which has
    // no ".TMP." in its name.
    DeleteFileQuietly((scratch / "KVR*.TMP.*").string());
    EXPECT_FALSE(fs::exists(scratch / "KVR0001.TMP.gif"));
    EXPECT_FALSE(fs::exists(scratch / "KVR0002.TMP.png"));
    EXPECT_TRUE(fs::exists(scratch / "KVRMain.pdf"));
    DeleteFileQuietly((scratch / "KVRMain.pdf").string());
    EXPECT_FALSE(fs::exists(scratch / "KVRMain.pdf"));
    // Nothing to delete: nothing happens, nothing is reported.
    DeleteFileQuietly((scratch / "KVRMain.pdf").string());
    // A wildcard in a folder that does not exist matches nothing and likewise reports nothing.
    DeleteFileQuietly((scratch / "missing" / "*").string());
}

}  // namespace
