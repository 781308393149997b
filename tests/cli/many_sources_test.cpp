// Many reports in one run of pdf, render, pages and check: the output
// pattern and its usage errors, the PDFs as poppler reads them, a fresh
// drawing state for each report, and the run going on past a failure.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/tessera_folder_test.h"

namespace {

namespace fs = std::filesystem;

class ManySources : public TesseraFolderTest {
protected:
    void SetUp() override {
        TesseraFolderTest::SetUp();
        Write("a.txt", NumberedPagesReport(2));
        Write("b.txt", "Text^Hello^1^1\r\n");
        fs::create_directory(m_folder / "sub");
        Write("sub/a.txt", NumberedPagesReport(1));
        Write("bad.txt", "Text^x^1,5^2\r\n");
        Write("a1.txt", NumberedPagesReport(1));
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }
    // The documents and pictures in the folder.
    std::vector<std::string> Made() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".pdf") || name.ends_with(".png")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The last line a run wrote.
std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

struct PatternCase {
    std::vector<std::string> args;
    std::string input;                // standard input
    int status;
    std::vector<std::string> made;    // the files written, sorted
    std::string said;                 // in standard error
};

// A long list is read in pieces and kept in a file: lines that span two
// pieces, CR LF ends, blank lines and a last line without its end all come
// back whole and in order.
TEST_F(ManySources, ALongListComesBackWholeAndInOrder) {
    std::string list;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // a.txt, ./a.txt, ././a.txt, ...: lengths that fall across any piece boundary.
        std::string source;
        for (int k = 0; k < i % 23; ++k) source += "./";
        source += i % 2 == 0 ? "a.txt" : "b.txt";
        list += source + (i % 3 == 0 ? "\r\n" : "\n") + (i % 101 == 0 ? "\n" : "");
        expected += (i % 2 == 0 ? "2 " : "1 ") + source + "\n";
    }
    list.pop_back();  // the last line's end
    ASSERT_GT(list.size(), 2u * 65536);
    Write("list.txt", list);
    for (const char* jobs : {"1", "2"}) {
        const RunResult fromFile = Run({"pages", "--sources", "list.txt", "--jobs", jobs});
        EXPECT_EQ(fromFile.status, 0) << fromFile.err;
        EXPECT_EQ(fromFile.out, expected);
        const RunResult fromInput = Run({"pages", "--sources", "-", "--jobs", jobs}, list);
        EXPECT_EQ(fromInput.out, expected);
    }
}

TEST_F(ManySources, OutputPatternsAndTheirErrors) {
    const std::vector<PatternCase> cases = {
        {{"pdf", "a.txt", "b.txt", "-o", "%s.pdf"}, "", 0, {"a.pdf", "b.pdf"}, "2 made, 0 failed"},
        {{"pdf", "a.txt", "b.txt", "-o", "doc-%03n.pdf"}, "", 0, {"doc-001.pdf", "doc-002.pdf"}, "2 made, 0 failed"},
        {{"pdf", "a.txt", "b.txt", "-o", "%n-%s-100%%.pdf"}, "", 0, {"1-a-100%.pdf", "2-b-100%.pdf"}, "2 made, 0 failed"},
        // A list of one is a run over many all the same: its output is a pattern.
        {{"pdf", "--sources", "list", "-o", "%s-%n.pdf"}, "", 0, {"b-1.pdf"}, "1 made, 0 failed"},
        {{"pdf", "--sources", "-", "-o", "%s.pdf"}, "a.txt\r\n\nb.txt\n", 0, {"a.pdf", "b.pdf"}, "2 made, 0 failed"},
        {{"pdf", "a.txt", "--sources", "-", "-o", "%s.pdf"}, "b.txt\n", 0, {"a.pdf", "b.pdf"}, "2 made, 0 failed"},
        {{"render", "a.txt", "b.txt", "-o", "%s-%d.png"}, "", 0, {"a-1.png", "a-2.png", "b-1.png"}, "2 made, 0 failed"},
        {{"render", "a.txt", "b.txt", "--page", "2", "-o", "%s.png"}, "", 1, {"a.png"}, "1 made, 1 failed"},
        // A page number padded to the most pages' digits cannot run into a name's.
        {{"render", "a1.txt", "a.txt", "-o", "%s%05d.png"}, "", 0, {"a00001.png", "a00002.png", "a100001.png"}, "2 made"},
        // Usage errors: nothing is made.
        {{"pdf", "a.txt", "b.txt", "-o", "out.pdf"}, "", 2, {}, "a.txt and b.txt would both be written to out.pdf"},
        {{"pdf", "a.txt", "sub/a.txt", "-o", "%s.pdf"}, "", 2, {}, "would both be written to a.pdf"},
        {{"render", "a.txt", "b.txt", "-o", "%d.png"}, "", 2, {}, "would both be written to %d.png"},
        // a1's page 1 and a's page 11 would both be a11.png.
        {{"render", "a1.txt", "a.txt", "-o", "%s%d.png"}, "", 2, {}, "runs into the digits before it in a1%d.png"},
        {{"render", "a.txt", "b.txt", "-o", "%n%d.png"}, "", 2, {}, "runs into the digits before it in 1%d.png"},
        {{"render", "b.txt", "7.txt", "-o", "p%02d%s.png"}, "", 2, {}, "runs into the digits after it in p%d7.png"},
        {{"pdf", "a.txt", "b.txt", "-o", "-"}, "", 2, {}, "--output: standard output takes one document"},
        {{"pdf", "a.txt", "b.txt", "-o", "%s.pdf", "--open"}, "", 2, {}, "--open: opens one PDF"},
        // Standard input is one source, whatever it is called.
        {{"pdf", "--sources", "-", "-o", "%s.pdf"}, "a.txt\n-\n", 2, {}, "--sources - and - both read standard input"},
        {{"pdf", "-", "--sources", "-", "-o", "%s.pdf"}, "a.txt\n", 2, {}, "--sources - and - both read standard input"},
        {{"pages", "--sources", "-"}, "a.txt\n/dev/stdin\n", 2, {}, "--sources - and /dev/stdin both read"},
        {{"pages", "-", "-"}, "", 2, {}, "tessera: - and - both read standard input, which can be read once\n"},
        {{"pdf", "-", "/dev/stdin", "-o", "%n.pdf"}, "Text^x^1^1\r\n", 2, {}, "- and /dev/stdin both read"},
        {{"pages", "/dev/stdin", "/dev/fd/0"}, "Text^x^1^1\r\n", 2, {}, "/dev/stdin and /dev/fd/0 both read"},
        {{"pages", "a.txt", "/proc/self/fd/0", "-"}, "Text^x^1^1\r\n", 2, {}, "/proc/self/fd/0 and - both read"},
        {{"pages", "--sources", "-"}, std::string("a.txt\nb\0c.txt\n", 14), 2, {}, "-: a source holds a NUL byte"},
        {{"pages", "--sources", "empty"}, "", 2, {}, "empty: the list names no source"},
        {{"pages"}, "", 2, {}, "SOURCE is required"},
        {{"pages", "--sources", "nowhere"}, "", 1, {}, "nowhere: No such file or directory"},
        // Without the control nothing can be made: one message, how to register it.
        {{"--registry", "empty", "pdf", "a.txt", "b.txt", "-o", "%s.pdf"}, "", 1, {}, "register the libraries with"},
    };
    Write("list", "b.txt\n");
    Write("empty", "\n\n");
    for (const PatternCase& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        for (const std::string& name : Made()) fs::remove(m_folder / name);
        const RunResult r = Run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(Made(), c.made);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST_F(ManySources, EveryPdfIsTheReportAlone) {
    const RunResult r = Run({"pdf", "a.txt", "b.txt", "sub/a.txt", "-o", "%n.pdf", "--title", "Batch"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LastLine(r.err), "3 made, 0 failed");
    EXPECT_EQ(testpdf::PageCount(m_folder / "1.pdf"), 2);
    EXPECT_EQ(testpdf::PageCount(m_folder / "2.pdf"), 1);
    EXPECT_EQ(testpdf::PageCount(m_folder / "3.pdf"), 1);
    EXPECT_NE(testpdf::FindWord(testpdf::Words(m_folder / "1.pdf", 2), "2"), nullptr);
    EXPECT_NE(testpdf::FindWord(testpdf::Words(m_folder / "2.pdf"), "Hello"), nullptr);
    EXPECT_EQ(testpdf::FindWord(testpdf::Words(m_folder / "2.pdf"), "Page"), nullptr);
    // Outputs are synced as a group and then renamed: no temporary file stays.
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // An output that cannot be written fails its source alone.
    const RunResult r2 = Run({"pdf", "a.txt", "b.txt", "-o", "nowhere/%s.pdf"});
    EXPECT_EQ(r2.status, 1);
    EXPECT_NE(r2.err.find("tessera: a.txt: nowhere/a.pdf: No such file or directory\n"), std::string::npos) << r2.err;
    EXPECT_EQ(LastLine(r2.err), "0 made, 2 failed");
}

TEST_F(ManySources, NoFontOrColorCarriesOverToTheNextReport) {
    // The first report sets a large red face; the second sets none and must
    // look as it does when drawn alone.
    Write("styled.txt", "Font^Times New Roman^1^40\r\nColor^255^0^0\r\nText^Styled^1^1\r\n");
    const RunResult alone = Run({"render", "b.txt", "-o", "alone.png"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const RunResult both = Run({"render", "styled.txt", "b.txt", "-o", "%s.png"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(ReadAll(m_folder / "b.png"), ReadAll(m_folder / "alone.png"));

    const RunResult pdfs = Run({"pdf", "styled.txt", "b.txt", "-o", "%s.pdf"});
    ASSERT_EQ(pdfs.status, 0) << pdfs.err;
    const RunResult pdfAlone = Run({"pdf", "b.txt", "-o", "alone.pdf"});
    ASSERT_EQ(pdfAlone.status, 0) << pdfAlone.err;
    const std::vector<testpdf::Word> manyWords = testpdf::Words(m_folder / "b.pdf");
    const std::vector<testpdf::Word> oneWords = testpdf::Words(m_folder / "alone.pdf");
    const testpdf::Word* many = testpdf::FindWord(manyWords, "Hello");
    const testpdf::Word* one = testpdf::FindWord(oneWords, "Hello");
    ASSERT_NE(many, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_DOUBLE_EQ(many->xMax, one->xMax);
    EXPECT_DOUBLE_EQ(many->yMax, one->yMax);
}

TEST_F(ManySources, AFailingSourceIsToldAndTheRunGoesOn) {
    const RunResult pdf = Run({"pdf", "a.txt", "bad.txt", "missing.txt", "b.txt", "-o", "%s.pdf"});
    EXPECT_EQ(pdf.status, 1);
    EXPECT_NE(pdf.err.find("tessera: bad.txt:1: Text: field 2 (x) \"1,5\" is not a number"), std::string::npos)
        << pdf.err;
    EXPECT_NE(pdf.err.find("tessera: missing.txt: No such file or directory\n"), std::string::npos) << pdf.err;
    EXPECT_EQ(LastLine(pdf.err), "2 made, 2 failed");
    EXPECT_EQ(Made(), (std::vector<std::string>{"a.pdf", "b.pdf"}));

    // pages and check say one line a source, in the order given.
    const RunResult pages = Run({"pages", "b.txt", "missing.txt", "a.txt"});
    EXPECT_EQ(pages.status, 1);
    EXPECT_EQ(pages.out, "1 b.txt\n2 a.txt\n");
    EXPECT_EQ(LastLine(pages.err), "2 made, 1 failed");

    const RunResult check = Run({"check", "a.txt", "bad.txt", "b.txt"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out.find("bad.txt:1: error: Text:"), 0u) << check.out;
    EXPECT_EQ(LastLine(check.err), "3 checked, 1 with errors");
    const RunResult clean = Run({"check", "a.txt", "b.txt", "--json"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out.front(), '[');
    EXPECT_NE(clean.out.find("\"source\": \"b.txt\""), std::string::npos) << clean.out;
    EXPECT_EQ(LastLine(clean.err), "2 checked, 0 with errors");
}

// Spread over worker processes, a run makes the same files and says the same
// things in the same order as a run in one process (a warning about the
// environment too: once, not once a worker).
TEST_F(ManySources, WorkersChangeNothingButWhoDoesTheWork) {
    ::setenv("TESSERA_NO_SUCH_SETTING", "1", 1);
    struct Unset {
        ~Unset() { ::unsetenv("TESSERA_NO_SUCH_SETTING"); }
    } unset;
    std::vector<std::string> sources;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "r" + std::to_string(i) + ".txt";
        // Each document says whose it is: a worker that wrote one source's
        // document under another's name is seen.
        Write(name, NumberedPagesReport(i % 3 + 1) + "Text^Report" + std::to_string(i) + "^1^3\r\n");
        sources.push_back(name);
    }
    sources.insert(sources.begin() + 2, "missing.txt");
    sources.insert(sources.begin() + 5, "bad.txt");
    auto with = [&](std::vector<std::string> args, const char* jobs) {
        args.insert(args.end(), sources.begin(), sources.end());
        args.insert(args.end(), {"--jobs", jobs});
        return args;
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pages"}, {"check"}, {"check", "--json"}, {"pdf", "-o", "%s.pdf"}}) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const RunResult one = Run(with(args, "1"));
        EXPECT_NE(one.err.find("TESSERA_NO_SUCH_SETTING"), std::string::npos) << one.err;
        const std::vector<std::string> madeByOne = Made();
        for (const std::string& name : madeByOne) fs::remove(m_folder / name);
        for (const char* jobs : {"2", "0"}) {
            const RunResult spread = Run(with(args, jobs));
            EXPECT_EQ(spread.status, one.status);
            EXPECT_EQ(spread.out, one.out);
            EXPECT_EQ(spread.err, one.err);
            EXPECT_EQ(Made(), madeByOne);
        }
    }
    for (int i = 1; i <= 7; ++i) {
        const fs::path pdf = m_folder / ("r" + std::to_string(i) + ".pdf");
        EXPECT_EQ(testpdf::PageCount(pdf), i % 3 + 1) << pdf;
        EXPECT_NE(testpdf::FindWord(testpdf::Words(pdf), "Report" + std::to_string(i)), nullptr) << pdf;
    }
    EXPECT_EQ(Run({"pages", "a.txt", "b.txt", "--jobs", "257"}).status, 2);
}

// A source's name never makes its output something other than a file of
// the output's folder: "-" is no standard output, "." and ".." no folder.
TEST_F(ManySources, ASourceNameMakesAFileInTheOutputFolder) {
    Write("-.txt", "Text^Dash^1^1\r\n");
    Write("...txt", "Text^Dots^1^1\r\n");
    Write("..txt", "Text^Two^1^1\r\n");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const RunResult dash = Run({"pdf", "a.txt", "./-.txt", "b.txt", "-o", "%s", "--jobs", jobs});
        EXPECT_EQ(dash.status, 0) << dash.err;
        EXPECT_EQ(dash.out, "");
        EXPECT_EQ(LastLine(dash.err), "3 made, 0 failed");
        EXPECT_NE(testpdf::FindWord(testpdf::Words(m_folder / "-"), "Dash"), nullptr);
        fs::remove(m_folder / "-");

        fs::remove_all(m_folder / "out");
        fs::create_directories(m_folder / "out" / "...txt");
        fs::create_directories(m_folder / "out" / "..txt");
        const RunResult dots = Run({"pdf", "...txt", "..txt", "-o", "out/%s/r.pdf", "--jobs", jobs});
        EXPECT_EQ(dots.status, 0) << dots.err;
        EXPECT_NE(testpdf::FindWord(testpdf::Words(m_folder / "out" / "...txt" / "r.pdf"), "Dots"), nullptr);
        EXPECT_NE(testpdf::FindWord(testpdf::Words(m_folder / "out" / "..txt" / "r.pdf"), "Two"), nullptr);
        EXPECT_FALSE(fs::exists(m_folder / "r.pdf"));
        EXPECT_FALSE(fs::exists(m_folder / "out" / "r.pdf"));
    }
}

// What a worker writes to standard output itself (an output named
// /dev/stdout) reaches the run's standard output, as it does without
// workers; it is never taken for, or lost among, the workers' answers.
TEST_F(ManySources, AWorkersStandardOutputIsTheRuns) {
    Write("stdout.txt", "Text^Out^1^1\r\n");
    Write("null.txt", "Text^Null^1^1\r\n");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const std::string shown = testpdf::Run("cd " + testpdf::Quote(m_folder) + " && " TESSERA_BINARY_DIR
                                               "/bin/tessera pdf null.txt stdout.txt -o '/dev/%s' --jobs " +
                                               std::string(jobs) + " 2>err | head -c 5");
        EXPECT_EQ(shown, "%PDF-");
        EXPECT_EQ(LastLine(ReadAll(m_folder / "err")), "2 made, 0 failed");
    }
}

// A failure that is no failure of a report line still names its source.
TEST_F(ManySources, EveryFailedSourceIsNamed) {
    ::setenv("TESSERA_MAX_PDF_PAGES", "1", 1);
    struct Unset {
        ~Unset() { ::unsetenv("TESSERA_MAX_PDF_PAGES"); }
    } unset;
    for (const char* jobs : {"1", "2"}) {
        const RunResult r = Run({"pdf", "b.txt", "a.txt", "-o", "%s.pdf", "--jobs", jobs});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "tessera: a.txt: Error 7: Out of memory: the report has 2 pages, more than the 1 of "
                  "TESSERA_MAX_PDF_PAGES\n1 made, 1 failed\n");
    }
}

// A name holding a line end is quoted as ls quotes it: one line a source.
TEST_F(ManySources, ANameWithALineEndStaysOnItsLine) {
    Write("a\nb.txt", "Text^x^1^1\r\n");
    Write("'q.txt", "Text^x^1^1\r\n");
    const RunResult r = Run({"pages", "a\nb.txt", "b.txt", "'q.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 'a'$'\\n''b.txt'\n1 b.txt\n1 \\''q.txt'\n");
    Write("c\nd.txt", "Text^x^y^1\r\n");
    const RunResult check = Run({"check", "c\nd.txt", "bad.txt"});
    EXPECT_TRUE(check.out.starts_with("'c'$'\\n''d.txt':1: error: Text:")) << check.out;
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 2) << check.out;
}

// A usage error leaves nothing of the run in its temporary folder.
TEST_F(ManySources, AUsageErrorLeavesNoListBehind) {
    fs::create_directory(m_folder / "tmp");
    fs::permissions(m_folder / "tmp", fs::perms::owner_all);
    ::setenv("TESSERA_TEMP_DIR", (m_folder / "tmp").c_str(), 1);
    const RunResult clash = Run({"pdf", "a.txt", "b.txt", "-o", "out.pdf"});
    const RunResult twice = Run({"pages", "--sources", "-", "-"}, "a.txt\n");
    ::unsetenv("TESSERA_TEMP_DIR");
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(twice.status, 2);
    for (const auto& entry : fs::recursive_directory_iterator(m_folder / "tmp")) ADD_FAILURE() << entry.path();
}

// A list may come from a pipe or a FIFO, by any name, as from standard
// input; standard input read by another name (a FIFO it is) is still one.
TEST_F(ManySources, AListComesFromAPipeOrFifo) {
    // writer: what writes a FIFO in the background (stopped at the end,
    // should the run never open it).
    auto bash = [&](const std::string& writer, const std::string& line) {
        const std::string background = writer.empty() ? "" : "{ " + writer + "; } >/dev/null 2>&1 & ";
        const std::string script =
            "cd \"$1\" || exit; " + background + line + " 2>&1; s=$?; kill $! 2>/dev/null; echo \"status $s\"";
        return testpdf::Run("bash -c " + testpdf::Quote(script) + " - " + testpdf::Quote(m_folder));
    };
    const std::string tessera = TESSERA_BINARY_DIR "/bin/tessera";
    const std::string list = "printf \"a.txt\\nb.txt\\n\"";
    const std::string both = "2 a.txt\n1 b.txt\n2 made, 0 failed\nstatus 0\n";
    EXPECT_EQ(bash("", tessera + " pages --sources <(" + list + ")"), both);
    EXPECT_EQ(bash("", list + " | " + tessera + " pages --sources /dev/stdin"), both);
    ASSERT_EQ(::mkfifo((m_folder / "list").c_str(), 0600), 0);
    EXPECT_EQ(bash(list + " > list", tessera + " pages --sources list"), both);
    ASSERT_EQ(::mkfifo((m_folder / "r").c_str(), 0600), 0);
    EXPECT_EQ(bash("printf Text^x^1^1 > r", tessera + " pages - r < r"),
              "tessera: - and r both read standard input, which can be read once\nstatus 2\n");
}

// Workers killed outright cannot remove the hidden files their outputs wait
// under; the run that started them does.
TEST_F(ManySources, KilledWorkersLeaveNoHiddenFiles) {
    std::string list;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "s" + std::to_string(i) + ".txt";
        Write(name, "Text^" + name + "^1^1\r\n");
        list += name + "\n";
    }
    Write("list", list);
    fs::create_directory(m_folder / "out");
    auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / "out")) {
            if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
        }
        return names;
    };
    const pid_t run = StartTessera({"pdf", "--sources", "list", "-o", "out/%s.pdf", "--jobs", "2"}, m_folder);
    ASSERT_GT(run, 0);
    // Outputs wait under hidden names until their group is synced.
    bool seen = false;
    for (int tries = 0; tries < 6000 && !seen; ++tries) {
        seen = !hidden().empty();
        if (!seen) ::usleep(10000);
    }
    std::vector<pid_t> workers;
    std::ifstream children("/proc/" + std::to_string(run) + "/task/" + std::to_string(run) + "/children");
    for (pid_t child = 0; children >> child;) workers.push_back(child);
    for (pid_t worker : workers) ::kill(worker, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    ASSERT_TRUE(seen) << "no output ever waited under a hidden name";
    EXPECT_EQ(workers.size(), 2u);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(hidden(), std::vector<std::string>{});
}

TEST_F(ManySources, OnATerminalTheProgressBarCountsDocuments) {
    // script(1) runs the program on a pseudo-terminal.
    const std::string command = "script -qec \"" TESSERA_BINARY_DIR "/bin/tessera pdf " + (m_folder / "a.txt").string() +
                                " " + (m_folder / "b.txt").string() + " --output " + (m_folder / "%s.pdf").string() +
                                "\" /dev/null";
    const std::string shown = testpdf::Run(command + " 2>&1");
    EXPECT_NE(shown.find("2/2 documents 100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pages/s"), std::string::npos) << "one bar, of documents: " << shown;
    EXPECT_NE(shown.find("2 made, 0 failed"), std::string::npos) << shown;
    EXPECT_EQ(Made(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST_F(ManySources, OneSourceRunsAsBefore) {
    // No pattern, no count: a name with % in it is taken as written.
    const RunResult r = Run({"pdf", "b.txt", "-o", "%s.pdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_TRUE(fs::exists(m_folder / "%s.pdf"));
    EXPECT_EQ(Run({"pages", "a.txt"}).out, "2\n");
}

}  // namespace
