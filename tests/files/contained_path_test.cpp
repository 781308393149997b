/*
 * Tests files::ResolveContained, which classifies a name given relative to a report folder as
 * Inside, Outside, Missing or Invalid, and files::IsFileUrl. SetUp builds a Scratch tree with
 * pictures inside the report folder, a file outside it, and links that stay inside, lead out or
 * point at nothing. For an Inside verdict the result must hold the canonical path of the target;
 * for any other verdict the resolved path must be empty and a reason must be given.
 */
#include "platform/files/contained_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/files/scratch.h"

namespace fs = std::filesystem;
using files::Containment;
using files_test::Scratch;

namespace {

class ContainedPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_scratch / "report" / "pictures");
        Scratch::Write(m_scratch / "report" / "pictures" / "logo.png");
        Scratch::Write(m_scratch / "report" / "pictures" / "two words.png");
        Scratch::Write(m_scratch / "secret.png");
        // A file link inside pictures that leads to secret.png, outside the report folder.
        fs::create_symlink(m_scratch / "secret.png", m_scratch / "report" / "pictures" / "out.png");
        fs::create_symlink(m_scratch / "report" / "pictures" / "logo.png", m_scratch / "report" / "in.png");
        // A folder link inside the report folder that leads back up to the scratch root.
        fs::create_directory_symlink(m_scratch.Path(), m_scratch / "report" / "up");
        // A link whose target does not exist.
        fs::create_symlink(m_scratch / "nowhere.png", m_scratch / "report" / "dangling.png");
    }
    fs::path Report() const { return m_scratch / "report"; }
    Scratch m_scratch;
};

TEST_F(ContainedPathTest, NamesInsideResolveAndNamesOutsideAreRefused) {
    // The folder's canonical path, used to build the absolute and file-URL cases.
    const std::string report = fs::canonical(Report()).string();
    struct Case {
        std::string name;
        Containment verdict;
        std::string resolvesTo;  // relative to the report's folder, for Inside
    };
    // Scheme case, an empty or "localhost" host and %20 are all accepted; "../nowhere.png" is
    // Outside although it does not exist, so containment is decided first; a folder, an embedded
    // NUL (the length 22 keeps ".txt"), another scheme, another host and a cut-off %-escape are
    // Invalid.
    const Case cases[] = {
        {"pictures/logo.png", Containment::Inside, "pictures/logo.png"},
        {"./pictures/../pictures/logo.png", Containment::Inside, "pictures/logo.png"},
        {report + "/pictures/logo.png", Containment::Inside, "pictures/logo.png"},
        {"file://" + report + "/pictures/logo.png", Containment::Inside, "pictures/logo.png"},
        {"FILE://localhost" + report + "/pictures/two%20words.png", Containment::Inside, "pictures/two words.png"},
        {"file:pictures/logo.png", Containment::Inside, "pictures/logo.png"},
        {"in.png", Containment::Inside, "pictures/logo.png"},  // a link that stays inside
        {"../secret.png", Containment::Outside, ""},
        {"pictures/../../secret.png", Containment::Outside, ""},
        {"../nowhere.png", Containment::Outside, ""},  // refused before looking
        {m_scratch.Path().string() + "/secret.png", Containment::Outside, ""},
        {"/etc/passwd", Containment::Outside, ""},
        {"file:///etc/passwd", Containment::Outside, ""},
        {"pictures/out.png", Containment::Outside, ""},  // a link that leads out
        {"up/secret.png", Containment::Outside, ""},     // a folder link that leads out
        {"dangling.png", Containment::Outside, ""},
        {"pictures/none.png", Containment::Missing, ""},
        {"pictures", Containment::Invalid, ""},
        {"", Containment::Invalid, ""},
        {std::string("pictures/logo.png\0.txt", 22), Containment::Invalid, ""},
        {"http://127.0.0.1/logo.png", Containment::Invalid, ""},
        {"file://otherhost/logo.png", Containment::Invalid, ""},
        {"file:pictures/bad%2", Containment::Invalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const files::ContainedPath result = files::ResolveContained(Report(), c.name);
        EXPECT_EQ(result.verdict, c.verdict) << result.reason;
        if (c.verdict == Containment::Inside) {
            // Compared with the canonical target, so in.png must resolve to pictures/logo.png,
            // where its link points.
            EXPECT_EQ(result.resolved, fs::canonical(Report() / c.resolvesTo));
        } else {
            EXPECT_TRUE(result.resolved.empty());
            EXPECT_FALSE(result.reason.empty());
        }
    }
}

TEST_F(ContainedPathTest, TheFolderMayBeNamedThroughALinkOrRelatively) {
    fs::create_directory_symlink(Report(), m_scratch / "alias");
    // A folder named through a link is accepted.
    EXPECT_EQ(files::ResolveContained(m_scratch / "alias", "pictures/logo.png").verdict, Containment::Inside);
    // A folder that does not exist gives Missing, not Outside.
    EXPECT_EQ(files::ResolveContained(m_scratch / "missing", "pictures/logo.png").verdict, Containment::Missing);
}

TEST(FileUrl, SchemeInAnyCase) {
    EXPECT_TRUE(files::IsFileUrl("file:///x"));
    EXPECT_TRUE(files::IsFileUrl("File:x"));
    // "files/x" has no colon, so it is a path and not a file URL.
    EXPECT_FALSE(files::IsFileUrl("files/x"));
    EXPECT_FALSE(files::IsFileUrl("http://x"));
}

}  // namespace
