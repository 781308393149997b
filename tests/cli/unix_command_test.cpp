// tessera as a Unix command: pipes in and out, outputs that are FIFOs or
// symbolic links or files with their own permissions, nothing left in the
// temporary folder, signals, GNU messages, version and help, every page in
// one run, the PDF's pages, sheet and metadata.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/files/small_file_system.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// Path of the built program, taken from the build's TESSERA_BINARY_DIR; VersionHelpAndUsage checks
// that this build path never shows up in the help text.
const char* const kTessera = TESSERA_BINARY_DIR "/bin/tessera";

// The output of a shell command line.
std::string Shell(const std::string& command) {
    // Collects what the command writes to standard output; standard error is not captured unless
    // the command redirects it. If popen fails the answer is empty, so a comparison fails instead
    // of crashing. The exit status from pclose is dropped, so callers judge a command only by its
    // output.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    // Reads until fread returns 0 and appends only the n bytes actually read, so binary output
    // such as a PDF or PNG passed through cat keeps its zero bytes.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Single quotes make the shell take a path with spaces or shell characters as one word.
std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

// A line of pdfinfo's answer ("Pages", "Page size", "Title"), its value trimmed.
std::string PdfInfo(const fs::path& pdf, const std::string& key) {
    // pdfinfo's errors are discarded, so a missing or unreadable PDF gives an answer without the
    // key, and this function returns an empty string.
    const std::string info = Shell("pdfinfo " + Quote(pdf) + " 2>/dev/null");
    const size_t at = info.find(key + ":");
    if (at == std::string::npos) return {};
    // Skips "key:" and the padding spaces after it. For "Pages:          3\n" start lands on '3'
    // and the substring stops at the newline, giving "3". A key that pdfinfo leaves out, such as
    // an absent Author, gives "", which is what the cases with no author expect.
    size_t start = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

// Gives each test its own folder under the system temporary directory and runs tessera there.
// TESSERA_TEMP_DIR points at a private tmp subfolder, so the tests can see whatever a run leaves
// behind. Every test starts with report.txt holding three pages.
class UnixCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-unix-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's mutable buffer;
        // if it fails, SetUp stops the test.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // A temporary folder of the runs' own, so the test sees what they leave.
        m_temp = m_folder / "tmp";
        fs::create_directory(m_temp);
        // Only the owner may use the work folder, replacing whatever permissions it was created
        // with.
        fs::permissions(m_temp, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("TESSERA_TEMP_DIR", m_temp.c_str(), 1);
        // Many checks rely on this report having exactly 3 pages, for example the "3\n" from pages
        // and "page 4 does not exist".
        Write("report.txt", NumberedPagesReport(3));
    }
    // The environment variable belongs to the whole process, so it is unset before the next test.
    // remove_all also takes away FIFOs, links and the tmp subfolder.
    void TearDown() override {
        ::unsetenv("TESSERA_TEMP_DIR");
        fs::remove_all(m_folder);
    }

    // Runs in the test folder, so relative names resolve there; input becomes tessera's standard
    // input.
    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        return RunTessera(std::move(args), m_folder, input);
    }
    // Binary mode writes the bytes unchanged, including the \r\n line ends and code-page bytes
    // such as \xe9.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    // What the runs left in their temporary folder.
    std::vector<std::string> LeftInTemp() const {
        std::vector<std::string> left;
        // Recursive, so something left in a subfolder of tmp also counts; an empty list means the
        // runs cleaned up completely.
        for (const auto& entry : fs::recursive_directory_iterator(m_temp)) left.push_back(entry.path().string());
        return left;
    }
    // The cd makes relative names in the pipeline refer to the test folder.
    std::string InFolder(const std::string& command) const { return Shell("cd " + Quote(m_folder) + " && " + command); }
    // No hidden temporary name is left beside the outputs.
    void ExpectNoTemporaryNames() const {
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            // Any name starting with a dot counts as a leftover temporary name. The fixture's own
            // entries (report.txt, tmp and the test files) never start with one.
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }

    fs::path m_folder;
    fs::path m_temp;
};

TEST_F(UnixCommand, ReadsAPipeAndWritesToStandardOutput) {
    const std::string tessera = Quote(kTessera);
    // A generator piping into tessera, tessera piping into the next tool.
    for (const char* source : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(InFolder("cat report.txt | " + tessera + " pages " + source), "3\n");
        // --output - sends the PDF to standard output; piping it through cat makes that output a
        // pipe rather than a file.
        InFolder("cat report.txt | " + tessera + " pdf " + source + " --output - | cat > piped.pdf");
        EXPECT_EQ(PdfInfo(m_folder / "piped.pdf", "Pages"), "3");
    }
    InFolder(tessera + " render report.txt --page 2 -o - | cat > piped.png");
    EXPECT_EQ(ReadAll(m_folder / "piped.png").substr(0, 4), "\x89PNG");
    // "-" means standard output and must never be created as a file called "-".
    EXPECT_FALSE(fs::exists(m_folder / "-"));
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(UnixCommand, OutputsThatAreNotPlainFilesAreWrittenNotReplaced) {
    // A FIFO is written into; it stays a FIFO.
    ASSERT_EQ(::mkfifo((m_folder / "out.fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the reader must run at the
    // same time as tessera. read.get() waits until tessera closes its end.
    auto read = std::async(std::launch::async, [&] { return ReadAll(m_folder / "out.fifo"); });
    RunResult fifo = Run({"pdf", "report.txt", "--output", "out.fifo"});
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    const std::string fromFifo = read.get();
    EXPECT_EQ(fromFifo.substr(0, 5), "%PDF-");
    // symlink_status looks at the name itself, so this fails if the FIFO was replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(m_folder / "out.fifo")));

    // A symbolic link is written through, by temporary name in its target's folder.
    fs::create_directory(m_folder / "archive");
    // A relative link target resolves against the link's own folder, so writing goes to
    // m_folder/archive/invoice.pdf.
    fs::create_symlink("archive/invoice.pdf", m_folder / "latest.pdf");
    RunResult link = Run({"pdf", "report.txt", "--output", "latest.pdf"});
    EXPECT_EQ(link.status, 0) << link.err;
    EXPECT_TRUE(fs::is_symlink(m_folder / "latest.pdf"));
    EXPECT_EQ(PdfInfo(m_folder / "archive/invoice.pdf", "Pages"), "3");
    // Exactly one entry means the temporary file made in the target's folder was renamed over the
    // target and nothing else was left there.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "archive"), fs::directory_iterator()), 1);

    ExpectNoTemporaryNames();
}

TEST_F(UnixCommand, OutputsKeepTheirPermissionsWhetherMovedOrCopied) {
    // An existing file keeps its permissions; a new one gets the user's usual
    // ones: whether the finished file is moved into place (work folder and
    // output on one file system) or copied (work folder on a file system
    // of its own).
    std::unique_ptr<files_test::SmallFileSystem> elsewhere;
    // 4 << 20 is 4 MiB.
    REQUIRE_SMALL_FILE_SYSTEM(elsewhere, 4 << 20);
    struct stat here {}, there {};
    ASSERT_EQ(::stat(m_folder.c_str(), &here), 0);
    ASSERT_EQ(::stat(elsewhere->Path().c_str(), &there), 0);
    // Different st_dev values prove the second pass really crosses file systems, so the finished
    // file must be copied rather than renamed.
    ASSERT_NE(here.st_dev, there.st_dev);
    for (const fs::path& work : {m_temp, elsewhere->Path()}) {
        SCOPED_TRACE(work.string());
        ::setenv("TESSERA_TEMP_DIR", work.c_str(), 1);
        Write("invoice.pdf", "old");
        ASSERT_EQ(::chmod((m_folder / "invoice.pdf").c_str(), 0640), 0);
        // Removing fresh.png makes the second pass create it anew, so the new-file permissions are
        // checked on both passes.
        fs::remove(m_folder / "fresh.png");
        const mode_t mask = ::umask(022);
        RunResult kept = Run({"pdf", "report.txt", "--output", "invoice.pdf"});
        RunResult fresh = Run({"render", "report.txt", "--output", "fresh.png"});
        ::umask(mask);
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(fresh.status, 0) << fresh.err;
        struct stat st {};
        ASSERT_EQ(::stat((m_folder / "invoice.pdf").c_str(), &st), 0);
        // 07777 keeps the setuid, setgid and sticky bits as well, so an added special bit would
        // also fail the check.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(PdfInfo(m_folder / "invoice.pdf", "Pages"), "3");
        ASSERT_EQ(::stat((m_folder / "fresh.png").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(ReadAll(m_folder / "fresh.png").substr(0, 4), "\x89PNG");
        // Both the same-device work folder and the separate one must be left empty.
        EXPECT_TRUE(fs::is_empty(work));
    }
    ::setenv("TESSERA_TEMP_DIR", m_temp.c_str(), 1);
    ExpectNoTemporaryNames();
}

TEST_F(UnixCommand, AnOutputNameAsLongAsTheFileSystemTakesIsWritten) {
    // The temporary name beside the output must fit wherever the name does.
    Write(std::string(251, 'o') + ".pdf", "old");
    struct Case {
        const char* command;
        size_t length;  // of the output's name, its extension included
        int status;
    };
    // 249 and 255 must succeed for both formats, and 256 must fail with status 1 and the system's
    // "File name too long".
    const Case cases[] = {{"pdf", 249, 0}, {"pdf", 255, 0}, {"render", 255, 0}, {"pdf", 256, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.length));
        const std::string extension = c.command == std::string("pdf") ? ".pdf" : ".png";
        // For example, pdf 249 gives 245 'o's followed by ".pdf".
        const std::string name = std::string(c.length - extension.size(), 'o') + extension;
        RunResult r = Run({c.command, "report.txt", "--output", name});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            // Offset 1 skips the '%' of "%PDF" and the 0x89 byte of a PNG, leaving "PDF" or "PNG".
            EXPECT_EQ(ReadAll(m_folder / name).substr(1, 3), extension == ".pdf" ? "PDF" : "PNG");
        } else {
            EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
        }
        ExpectNoTemporaryNames();
    }
}

TEST_F(UnixCommand, SignalsRemoveTemporaryFilesAndThePartialOutput) {
    // 12000 pages keep the run going long enough to be interrupted partway through.
    Write("long.txt", NumberedPagesReport(12000));
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t pid = StartTessera({"pdf", "long.txt", "--output", "long.pdf"}, m_folder);
        ASSERT_GT(pid, 0);
        // Stopped in the middle: once its work files exist.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits for at least two entries in the work folder, or for 30 seconds; the signal is sent
        // either way.
        while (LeftInTemp().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A normal exit means tessera caught the signal and exited on its own instead of being
        // killed by it.
        ASSERT_TRUE(WIFEXITED(status));
        // For example, SIGINT (2) gives 130, the value the help lists under Exit status.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_TRUE(LeftInTemp().empty());
        EXPECT_FALSE(fs::exists(m_folder / "long.pdf"));
        // Any count other than three means a temporary or partial file survived in the test
        // folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 3)
            << "report.txt, long.txt and tmp only";
    }
}

TEST_F(UnixCommand, FailuresSayWhatAndWhyInTheGnuForm) {
    Write("broken.txt", "Text^One^1^1\r\nPageBreak\r\nFont^Arial^0^12\r\nText^Two^one inch^1\r\n");
    fs::create_directory(m_folder / "folder.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 is a failure of the run and 2 a usage error; each message is matched exactly,
    // prefix and newline included.
    const Case cases[] = {
        {{"pages", "nothere.txt"}, 1, "tessera: nothere.txt: No such file or directory\n"},
        {{"pages", "folder.txt"}, 1, "tessera: folder.txt: Is a directory\n"},
        {{"render", "report.txt", "--page", "4", "-o", "p.png"}, 1,
         "tessera: report.txt: page 4 does not exist: the report has 3 pages\n"},
        {{"render", "broken.txt", "--page", "2", "-o", "p.png"}, 1,
         "tessera: broken.txt:4: Text: field 2 (x) \"one inch\" is not a number [Error 13: Type mismatch]\n"},
        {{"pdf", "broken.txt", "-o", "b.pdf"}, 1,
         "tessera: broken.txt:4: Text: field 2 (x) \"one inch\" is not a number [Error 13: Type mismatch]\n"},
        {{"pdf", "report.txt", "--pages", "2-5", "-o", "b.pdf"}, 1,
         "tessera: report.txt: page 5 does not exist: the report has 3 pages\n"},
        {{"frobnicate"}, 2, "tessera: unknown command 'frobnicate'\nTry 'tessera --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // A failing run must print nothing to standard output.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // None of the failing runs may leave p.png or b.pdf behind.
    EXPECT_FALSE(fs::exists(m_folder / "p.png"));
    EXPECT_FALSE(fs::exists(m_folder / "b.pdf"));
}

TEST_F(UnixCommand, VersionHelpAndUsage) {
    RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("tessera ")) << version.out;
    // Each library's name must start a line of its own after the first line.
    for (const char* library : {"\ncairo ", "\nlibcurl ", "\nCUPS ", "\nqpdf ", "\nzint "}) {
        EXPECT_NE(version.out.find(library), std::string::npos) << library;
    }

    RunResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("tessera: ")) << help.out;
    EXPECT_NE(help.out.find("Usage: tessera "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find(TESSERA_BINARY_DIR), std::string::npos) << "the program's name, not its build path";
    for (const char* part : {"Exit status:", "130", "TESSERA_PDF_PAPER [letter]", "TESSERA_SCREEN_DPI [96]", "Examples:",
                             "tessera check", "tessera print", "-o is --output"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    // This variable must stay out of the help text.
    EXPECT_EQ(help.out.find("TESSERA_TEST_CUPS_DIR"), std::string::npos);

    // With no arguments, tessera exits with the usage status 2 and puts the usage on standard
    // error.
    RunResult bare = Run({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("Usage: tessera "), std::string::npos) << bare.err;
}

// Each subcommand's help is its own: its synopsis and examples, and a pointer
// to tessera --help for what every subcommand shares, not a copy of it.
TEST_F(UnixCommand, EachSubcommandHasItsOwnHelp) {
    const std::string all = Run({"--help"}).out;
    for (const char* sub : {"render", "pages", "pdf", "print", "printers", "check", "script", "modems", "serve", "trust"}) {
        SCOPED_TRACE(sub);
        const RunResult help = Run({sub, "--help"});
        EXPECT_EQ(help.status, 0);
        // The synopsis line is indented by two spaces right after "Synopsis:".
        const std::string synopsis = std::string("\n  tessera ") + sub;
        EXPECT_NE(help.out.find("Synopsis:" + synopsis), std::string::npos) << help.out;
        const size_t examples = help.out.find("Examples:\n");
        ASSERT_NE(examples, std::string::npos) << help.out;
        EXPECT_NE(help.out.find(std::string("tessera ") + sub, examples), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("see tessera --help"), std::string::npos) << help.out;
        // The settings table belongs to tessera --help alone; a subcommand's help only points to
        // it.
        EXPECT_EQ(help.out.find("TESSERA_SCREEN_DPI ["), std::string::npos) << "the settings table is tessera --help's";
        // tessera --help lists the same synopsis.
        const size_t at = help.out.find("Synopsis:\n  ") + 12;
        // The subcommand's first synopsis line must appear word for word in the full help.
        EXPECT_NE(all.find(help.out.substr(at, help.out.find('\n', at) - at)), std::string::npos);
    }
}

TEST_F(UnixCommand, AMisspeltSettingIsNamedAndTheRunGoesOn) {
    ::setenv("TESSERA_SCREN_DPI", "72", 1);
    RunResult r = Run({"pages", "report.txt"});
    ::unsetenv("TESSERA_SCREN_DPI");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3\n");
    // Only a warning: the run still succeeds and prints its usual answer.
    EXPECT_EQ(r.err, "tessera: warning: TESSERA_SCREN_DPI is not a setting of tessera (did you mean TESSERA_SCREEN_DPI?)\n");
}

TEST_F(UnixCommand, RenderDrawsManyPagesInOneRun) {
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> written;
    };
    // The name is a printf-style pattern: %d gives the page number, %03d pads it to three digits,
    // and %% is a literal percent. The order of a page list such as "3,1-2" does not change the
    // names. A name without a pattern is allowed for a single page.
    const Case cases[] = {
        {{"--output", "page-%d.png"}, {"page-1.png", "page-2.png", "page-3.png"}},
        {{"--output", "p%03d.png", "--pages", "3,1-2"}, {"p001.png", "p002.png", "p003.png"}},
        {{"--output", "one-%d.png", "--page", "2"}, {"one-2.png"}},
        {{"--output", "100%%-%d.png", "--pages", "2"}, {"100%-2.png"}},
        {{"--output", "single.png", "--pages", "2"}, {"single.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags[1]);
        std::vector<std::string> args{"render", "report.txt"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(m_folder / name)) << name;
    }
    // Different pages give different bytes. The same page drawn by two runs gives identical bytes,
    // so page-1.png and page-2.png differing is not run-to-run noise.
    EXPECT_TRUE(ReadAll(m_folder / "page-1.png") != ReadAll(m_folder / "page-2.png"));
    EXPECT_TRUE(ReadAll(m_folder / "page-2.png") == ReadAll(m_folder / "p002.png"));

    // Each is a usage error: several pages with no pattern in the name, --pages and --page
    // together, and a descending range.
    const std::vector<std::vector<std::string>> usage = {
        {"render", "report.txt", "--output", "x.png", "--pages", "1-2"},
        {"render", "report.txt", "--output", "x-%d.png", "--pages", "1", "--page", "1"},
        {"render", "report.txt", "--output", "x-%d.png", "--pages", "2-1"},
    };
    for (const auto& args : usage) {
        RunResult r = Run(args);
        // args[5] is the value after --pages in each case ("1-2", "1", "2-1").
        EXPECT_EQ(r.status, 2) << args[5];
        EXPECT_FALSE(fs::exists(m_folder / "x.png"));
    }
    EXPECT_TRUE(LeftInTemp().empty());
}

TEST_F(UnixCommand, PdfPagesPaperAndMetadata) {
    // The same report from a server, marked to be made into a PDF: the
    // flags apply to it as to the file.
    testsupport::HttpServer server;
    // The leading ToPDF line marks the served report; after it comes the same three pages as
    // report.txt.
    server.Serve("/monthly.txt", "ToPDF\r\n" + NumberedPagesReport(3));
    // The query string is not part of the expected title "monthly.txt".
    const std::string url = server.Url("/monthly.txt?id=7");
    // A name or title in the bytes of the code page (not UTF-8) is read as
    // the code page setting says.
    Write("caf\xe9.txt", NumberedPagesReport(3));
    struct Case {
        std::string source;
        std::vector<std::string> flags;
        const char* variable;  // a setting for the run: {name, value}, or null
        const char* value;
        std::string pages, size, title, author;
    };
    // 612 x 792 pts is 8.5 x 11 inches at 72 points an inch. A4's 595.276 x 841.89 is 210 x 297 mm
    // at 72/25.4 points a millimetre. Legal (612 x 1008) gets no name from pdfinfo.
    const std::string letter = "612 x 792 pts (letter)";
    // In the fourth case --paper overrides TESSERA_PDF_PAPER. In the last case a lone \xe9 is not
    // valid UTF-8 and becomes the replacement character U+FFFD.
    const Case cases[] = {
        {"report.txt", {}, nullptr, nullptr, "3", letter, "report.txt", ""},
        {"report.txt", {"--paper", "a4"}, nullptr, nullptr, "3", "595.276 x 841.89 pts (A4)", "report.txt", ""},
        {"report.txt", {}, "TESSERA_PDF_PAPER", "legal", "3", "612 x 1008 pts", "report.txt", ""},
        {"report.txt", {"--paper", "210x297mm"}, "TESSERA_PDF_PAPER", "legal", "3", "595.276 x 841.89 pts (A4)",
         "report.txt", ""},
        {"report.txt", {"--pages", "2-3", "--title", "March invoices", "--author", "Billing"}, nullptr, nullptr, "2",
         letter, "March invoices", "Billing"},
        {url, {"--pages", "3,1", "--paper", "a4", "--author", "Billing"}, nullptr, nullptr, "2",
         "595.276 x 841.89 pts (A4)", "monthly.txt", "Billing"},
        {"caf\xe9.txt", {}, nullptr, nullptr, "3", letter, "caf\u00e9.txt", ""},
        {"report.txt", {"--title", "Caf\xe9", "--author", "M\xfcller"}, nullptr, nullptr, "3", letter, "Caf\u00e9",
         "M\u00fcller"},
        {"report.txt", {"--title", "\xcf\xf0\xe8\xe2\xe5\xf2"}, "TESSERA_ANSI_CODE_PAGE", "1251", "3", letter,
         "\u041f\u0440\u0438\u0432\u0435\u0442", ""},
        {"report.txt", {"--title", "Caf\xe9"}, "TESSERA_ANSI_CODE_PAGE", "utf-8", "3", letter, "Caf\ufffd", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.size + " " + c.title);
        std::vector<std::string> args{"pdf", c.source, "--output", "out.pdf"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // The setting applies only to this run and is removed before the next case, so later cases
        // see the defaults.
        if (c.variable != nullptr) ::setenv(c.variable, c.value, 1);
        RunResult r = Run(args);
        if (c.variable != nullptr) ::unsetenv(c.variable);
        // ASSERT stops at the first failing run, since out.pdf might then hold an earlier case's
        // output.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(PdfInfo(m_folder / "out.pdf", "Pages"), c.pages);
        EXPECT_EQ(PdfInfo(m_folder / "out.pdf", "Page size"), c.size);
        EXPECT_EQ(PdfInfo(m_folder / "out.pdf", "Title"), c.title);
        EXPECT_EQ(PdfInfo(m_folder / "out.pdf", "Author"), c.author);
    }
    // The report's inch positions stay: page 2's text is 1 inch from the
    // left and from the top on A4 as on letter, not moved with the sheet's height.
    std::vector<testpdf::Word> words;
    for (const char* paper : {"letter", "a4"}) {
        RunResult r = Run({"pdf", "report.txt", "--output", "sheet.pdf", "--paper", paper, "--pages", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<testpdf::Word> found = testpdf::Words(m_folder / "sheet.pdf");
        const testpdf::Word* word = testpdf::FindWord(found, "Page");
        ASSERT_NE(word, nullptr) << paper;
        words.push_back(*word);
    }
    // 72 points is one inch, the report's x position on A4.
    EXPECT_NEAR(words[1].xMin, 72, 1);
    // A4 is 49.89 points taller than letter (841.89 - 792); equal word positions show the text was
    // not shifted by that difference.
    EXPECT_NEAR(words[1].xMin, words[0].xMin, 0.01);
    EXPECT_NEAR(words[1].yMin, words[0].yMin, 0.01);
    EXPECT_NEAR(words[1].yMax, words[0].yMax, 0.01);

    // An unknown paper name is a usage error (status 2), and the message starts with the flag's
    // name.
    RunResult bad = Run({"pdf", "report.txt", "--output", "bad.pdf", "--paper", "folio"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.starts_with("--paper: \"folio\" is not a paper size")) << bad.err;
    EXPECT_TRUE(LeftInTemp().empty());
}

}  // namespace
