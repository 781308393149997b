/*
 * Tests the helpers in file_ops. MatchesWildcard is checked with a table of patterns using * and
 * ?. DeleteQuietly deletes the matching entries of one folder, with wildcards taken only in the
 * last part of the path, and never enters or deletes folders, folder links or link targets.
 * CreateNewFile creates a file exclusively with mode 0600 and reports a link already at the path
 * as Exists. IsReadableFile accepts only regular, readable files, also when reached through a
 * link. Each fixture works in its own Scratch folder.
 */
#include "platform/files/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/files/scratch.h"

namespace fs = std::filesystem;
using files_test::Scratch;

namespace {

struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

// Lets googletest name each parameter case as "pattern ~ name" in its output.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.pattern << " ~ " << c.name; }

class WildcardTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardTest, StarAndQuestionMark) {
    EXPECT_EQ(files::MatchesWildcard(GetParam().pattern, GetParam().name), GetParam().matches);
}

// Matching is case-sensitive (kvr fails) and covers the whole name ("exact2" and ".TMP.gif" fail
// without a closing *); ? takes exactly one character, so KVR001 and "" fail; "**" acts as one
// star; a*b*c matches aXbYbZc by letting * take a later "b".
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTest,
    ::testing::Values(MatchCase{"*", "anything", true}, MatchCase{"*", "", true}, MatchCase{"KVR*", "KVR0001.TMP", true},
                      MatchCase{"KVR*", "kvr0001.TMP", false}, MatchCase{"KVR*.TMP", "KVR0001.TMP", true},
                      MatchCase{"KVR*.TMP", "KVR0001.TMP.gif", false}, MatchCase{"KVR*.TMP*", "KVR0001.TMP.gif", true},
                      MatchCase{"KVR????.TMP", "KVR0001.TMP", true}, MatchCase{"KVR????.TMP", "KVR001.TMP", false},
                      MatchCase{"a*b*c", "aXbYbZc", true}, MatchCase{"a*b*c", "aXbYbZ", false},
                      MatchCase{"**x", "abx", true}, MatchCase{"exact", "exact", true},
                      MatchCase{"exact", "exact2", false}, MatchCase{"?", "", false}));

class DeleteQuietlyTest : public ::testing::Test {
protected:
    Scratch scratch;
    // Built from scratch, which is declared first, so the paths are ready before SetUp runs.
    fs::path folder = scratch / "cache";
    fs::path outside = scratch / "outside";

    void SetUp() override {
        fs::create_directory(folder);
        fs::create_directory(outside);
        Scratch::Write(folder / "KVR0001.TMP.gif");
        Scratch::Write(folder / "KVR0002.TMP.png");
        Scratch::Write(folder / "other.txt");
        fs::create_directory(folder / "KVRfolder");
        Scratch::Write(folder / "KVRfolder" / "KVRinner.TMP");
        Scratch::Write(outside / "KVRprecious.TMP");
        Scratch::Write(outside / "target.txt");
        // A link inside the cache whose target is outside; it matches KVR* by its own name.
        fs::create_symlink(outside / "target.txt", folder / "KVRlink.TMP");
    }
};

TEST_F(DeleteQuietlyTest, DeletesMatchesOfTheOneFolderOnly) {
    files::DeleteQuietly((folder / "KVR*").string());
    EXPECT_FALSE(fs::exists(folder / "KVR0001.TMP.gif"));
    EXPECT_FALSE(fs::exists(folder / "KVR0002.TMP.png"));
    // The link itself goes; what it points at stays.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / "KVRlink.TMP")));
    EXPECT_TRUE(fs::exists(outside / "target.txt"));
    // Folders are neither deleted nor entered.
    EXPECT_TRUE(fs::exists(folder / "KVRfolder" / "KVRinner.TMP"));
    EXPECT_TRUE(fs::exists(folder / "other.txt"));
    EXPECT_TRUE(fs::exists(outside / "KVRprecious.TMP"));
}

TEST_F(DeleteQuietlyTest, QuestionMarkMatchesOneCharacter) {
    // KVR000? matches both files' prefixes, but only the .gif file ends in .TMP.gif.
    files::DeleteQuietly((folder / "KVR000?.TMP.gif").string());
    EXPECT_FALSE(fs::exists(folder / "KVR0001.TMP.gif"));
    EXPECT_TRUE(fs::exists(folder / "KVR0002.TMP.png"));
}

TEST_F(DeleteQuietlyTest, WildcardsOutsideTheLastPartMatchNothing) {
    // Wildcards in folder parts are taken as literal names, and no folder has those names.
    files::DeleteQuietly((scratch / "*" / "KVR*").string());
    files::DeleteQuietly((scratch / "cach?" / "*").string());
    EXPECT_TRUE(fs::exists(folder / "KVR0001.TMP.gif"));
    EXPECT_TRUE(fs::exists(outside / "KVRprecious.TMP"));
}

TEST_F(DeleteQuietlyTest, AFolderThatIsALinkIsNotEntered) {
    fs::create_directory_symlink(outside, scratch / "linked");
    // Through a folder link nothing is deleted, not even an exact name.
    files::DeleteQuietly((scratch / "linked" / "KVR*").string());
    files::DeleteQuietly((scratch / "linked" / "target.txt").string());
    EXPECT_TRUE(fs::exists(outside / "KVRprecious.TMP"));
    EXPECT_TRUE(fs::exists(outside / "target.txt"));
}

TEST_F(DeleteQuietlyTest, ExactNamesAndMissingFiles) {
    files::DeleteQuietly((folder / "other.txt").string());
    EXPECT_FALSE(fs::exists(folder / "other.txt"));
    files::DeleteQuietly((folder / "missing.txt").string());
    // The name of a folder leaves the folder in place.
    files::DeleteQuietly((folder / "KVRfolder").string());
    EXPECT_TRUE(fs::is_directory(folder / "KVRfolder"));
    // An empty name, a name ending in a separator, and a name holding a NUL (the length 5 keeps
    // ".txt") delete nothing and raise nothing.
    files::DeleteQuietly("");
    files::DeleteQuietly((folder / "").string());
    files::DeleteQuietly(std::string((folder / "other").string() + std::string("\0.txt", 5)));
    EXPECT_TRUE(fs::exists(folder / "KVR0001.TMP.gif"));
}

TEST(FileOpsTest, CreateNewFileIsExclusive) {
    Scratch scratch;
    const fs::path file = scratch / "new.TMP";
    EXPECT_EQ(files::CreateNewFile(file.string()), files::CreateResult::Created);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner can read and write the new file, and it is empty.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    // A second call for the same path does not reuse or truncate the file.
    EXPECT_EQ(files::CreateNewFile(file.string()), files::CreateResult::Exists);

    // A planted link is never followed, even a dangling one.
    fs::create_symlink(scratch / "victim", scratch / "planted.TMP");
    // Even a link to a missing target counts as Exists, and the target is not created through it.
    EXPECT_EQ(files::CreateNewFile((scratch / "planted.TMP").string()), files::CreateResult::Exists);
    EXPECT_FALSE(fs::exists(scratch / "victim"));

    // A missing parent folder gives Failed, not Exists.
    EXPECT_EQ(files::CreateNewFile((scratch / "no" / "such.TMP").string()), files::CreateResult::Failed);
}

TEST(FileOpsTest, IsReadableFileWantsARegularReadableFile) {
    Scratch scratch;
    Scratch::Write(scratch / "file.txt");
    // A named pipe is not a regular file, so it must be refused.
    ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
    fs::create_symlink(scratch / "file.txt", scratch / "link");
    EXPECT_TRUE(files::IsReadableFile((scratch / "file.txt").string()));
    EXPECT_TRUE(files::IsReadableFile((scratch / "link").string()));
    EXPECT_FALSE(files::IsReadableFile(scratch.Path().string()));
    EXPECT_FALSE(files::IsReadableFile((scratch / "pipe").string()));
    EXPECT_FALSE(files::IsReadableFile((scratch / "missing").string()));
    EXPECT_FALSE(files::IsReadableFile(""));
    // For root, permission bits do not stop reading, so the unreadable case is checked only for
    // other users.
    if (::geteuid() != 0) {
        fs::permissions(scratch / "file.txt", fs::perms::none);
        EXPECT_FALSE(files::IsReadableFile((scratch / "file.txt").string()));
    }
}

}  // namespace
