// --base DIR: the folder a report's local pictures come from, on every
// subcommand that reads a report. A report from standard input or a script
// reads local pictures only with it; with a report file it takes the place
// of the file's folder; with a URL it is a usage error.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"
#include "tests/support/tessera_folder_test.h"

namespace {

namespace fs = std::filesystem;

class PictureBase : public TesseraFolderTest {
protected:
    void SetUp() override {
        TesseraFolderTest::SetUp();
        // assets/ holds the logo; reports/ a report whose own folder holds another.
        fs::create_directories(m_folder / "assets");
        fs::create_directories(m_folder / "reports");
        const fs::path logo = fs::path(TESSERA_SOURCE_DIR) / "examples" / "pictures" / "logo.png";
        fs::copy_file(logo, m_folder / "assets" / "logo.png");
        fs::copy_file(logo, m_folder / "reports" / "beside.png");
        fs::copy_file(logo, m_folder / "outside.png");
        fs::create_symlink(m_folder / "outside.png", m_folder / "assets" / "link.png");
    }
    static std::string Report(const std::string& picture) { return "Image^" + picture + "^1^1^1.5^0.5\r\n"; }
};

TEST_F(PictureBase, AReportFromStandardInputReadsPicturesOnlyInsideTheNamedFolder) {
    struct Case {
        std::string picture;
        std::vector<std::string> base;  // the flag and its value, or nothing
        int status;
        std::string err;  // a part of standard error; empty: none at all
    };
    const Case cases[] = {
        {"logo.png", {"--base", "assets"}, 0, ""},
        {"file:logo.png", {"--base", "assets"}, 0, ""},
        // Never by default: standard input has no folder.
        {"logo.png", {}, 1, "a report that did not come from a local file reads no local files"},
        // Contained exactly as a report file's pictures are in its folder.
        {"../outside.png", {"--base", "assets"}, 1, "Permission denied: the picture ../outside.png is refused"},
        {(fs::path("..") / "outside.png").string(), {"--base", "assets/"}, 1, "is refused"},
        {"link.png", {"--base", "assets"}, 1, "a symbolic link on it leads outside the report's folder"},
        {"missing.png", {"--base", "assets"}, 1, "File not found: the picture missing.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture + (c.base.empty() ? "" : " --base " + c.base[1]));
        std::vector<std::string> args{"render", "-", "--output", "page.png"};
        args.insert(args.end(), c.base.begin(), c.base.end());
        const RunResult r = Run(args, Report(c.picture));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
        fs::remove(m_folder / "page.png");
    }
}

TEST_F(PictureBase, WithAReportFileTheNamedFolderTakesThePlaceOfItsOwn) {
    std::ofstream(m_folder / "reports" / "a.txt") << Report("beside.png");
    std::ofstream(m_folder / "reports" / "b.txt") << Report("logo.png");
    EXPECT_EQ(Run({"render", "reports/a.txt", "-o", "a.png"}).status, 0) << "its own folder, by default";
    const RunResult besideWithBase = Run({"render", "reports/a.txt", "-o", "a.png", "--base", "assets"});
    EXPECT_EQ(besideWithBase.status, 1) << "the file's folder no longer counts";
    EXPECT_NE(besideWithBase.err.find("beside.png"), std::string::npos) << besideWithBase.err;
    EXPECT_EQ(Run({"render", "reports/b.txt", "-o", "b.png", "--base", "assets"}).status, 0);
}

TEST_F(PictureBase, EverySubcommandThatReadsAReportTakesIt) {
    // logo.png lies only in assets/: each run that reads pictures reads it
    // with --base and cannot without.
    const std::string report = Report("logo.png");
    const std::vector<std::vector<std::string>> runs = {
        {"render", "-", "-o", "p.png"}, {"pdf", "-", "-o", "r.pdf"}, {"check", "-"}};
    for (std::vector<std::string> args : runs) {
        SCOPED_TRACE(args.front());
        const RunResult without = Run(args, report);
        EXPECT_EQ(without.status, 1);
        EXPECT_NE((without.out + without.err).find("reads no local files"), std::string::npos) << without.err;
        args.insert(args.end(), {"--base", "assets"});
        const RunResult with = Run(args, report);
        EXPECT_EQ(with.status, 0) << with.out << with.err;
    }
    EXPECT_TRUE(fs::is_regular_file(m_folder / "r.pdf"));
    // pages draws nothing, so it reads no picture: its --base is checked alone.
    EXPECT_EQ(Run({"pages", "-", "--base", "assets"}, report).out, "1\n");
    EXPECT_EQ(Run({"pages", "-", "--base", "assets/logo.png"}, report).status, 2);
    // A script's lines, handed over one by one.
    const std::string script =
        "SetNumberOfCommands 1\nAddPrintCommand \"Image^logo.png^1^1^1.5^0.5\", 1\nReIndexLines\nDrawPage 1\n";
    const RunResult withBase = Run({"script", "--base", "assets"}, script);
    EXPECT_EQ(withBase.status, 0) << withBase.err;
    const RunResult without = Run({"script"}, script);
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("reads no local files"), std::string::npos) << without.err;
    for (const char* sub : {"render", "pages", "pdf", "print", "check", "script"}) {
        const RunResult help = Run({sub, "--help"});
        EXPECT_NE(help.out.find("--base"), std::string::npos) << sub;
    }
}

TEST_F(PictureBase, IsAUsageErrorWithAUrlOrAFolderThatIsNone) {
    testsupport::HttpServer server;
    server.Serve("/r", "Text^x^1^1");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string url = server.Url("/r");
    const Case cases[] = {
        {{"render", url, "-o", "p.png", "--base", "assets"}, "tessera: --base: a report from a URL never reads local files\n"},
        {{"pdf", url, "-o", "p.pdf", "--base", "assets"}, "tessera: --base: a report from a URL never reads local files\n"},
        {{"pages", url, "--base", "assets"}, "tessera: --base: a report from a URL never reads local files\n"},
        {{"check", url, "--base", "assets"}, "tessera: --base: a report from a URL never reads local files\n"},
        {{"pages", "-", "--base", "nowhere"}, "tessera: --base: nowhere: No such file or directory\n"},
        {{"pages", "-", "--base", "assets/logo.png"}, "tessera: --base: assets/logo.png: it is not a folder\n"},
        {{"script", "--object", "KVRUTILLib.KVRUtil", "--base", "assets"},
         "tessera: --base: only the page control reads pictures\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult r = Run(c.args, "Text^x^1^1\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(server.RequestCount(), 0u) << "refused before anything is fetched";
}

}  // namespace
