// Many reports in one run of pdf, render, pages and check: the output
// pattern and its usage errors, the PDFs as poppler reads them, a fresh
// drawing state for each report, and the run going on past a failure.

#include <gtest/gtest.h>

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
        {{"pdf", "a.txt", "b.txt", "-o", "%n-%s-100%%.pdf"}, "", 0, {"1-a-100%.pdf", "2-b-100%.pdf"}, ""},
        // A list of one is a run over many all the same: its output is a pattern.
        {{"pdf", "--sources", "list", "-o", "%s-%n.pdf"}, "", 0, {"b-1.pdf"}, "1 made, 0 failed"},
        {{"pdf", "--sources", "-", "-o", "%s.pdf"}, "a.txt\r\n\nb.txt\n", 0, {"a.pdf", "b.pdf"}, "2 made, 0 failed"},
        {{"pdf", "a.txt", "--sources", "-", "-o", "%s.pdf"}, "b.txt\n", 0, {"a.pdf", "b.pdf"}, ""},
        {{"render", "a.txt", "b.txt", "-o", "%s-%d.png"}, "", 0, {"a-1.png", "a-2.png", "b-1.png"}, "2 made, 0 failed"},
        {{"render", "a.txt", "b.txt", "--page", "2", "-o", "%s.png"}, "", 1, {"a.png"}, "1 made, 1 failed"},
        // Usage errors: nothing is made.
        {{"pdf", "a.txt", "b.txt", "-o", "out.pdf"}, "", 2, {}, "a.txt and b.txt would both be written to out.pdf"},
        {{"pdf", "a.txt", "sub/a.txt", "-o", "%s.pdf"}, "", 2, {}, "would both be written to a.pdf"},
        {{"render", "a.txt", "b.txt", "-o", "%d.png"}, "", 2, {}, "would both be written to %d.png"},
        {{"pdf", "a.txt", "b.txt", "-o", "-"}, "", 2, {}, "--output: standard output takes one document"},
        {{"pdf", "a.txt", "b.txt", "-o", "%s.pdf", "--open"}, "", 2, {}, "--open: opens one PDF"},
        {{"pdf", "--sources", "-", "-o", "%s.pdf"}, "a.txt\n-\n", 2, {}, "no source may be -"},
        {{"pdf", "-", "--sources", "-", "-o", "%s.pdf"}, "a.txt\n", 2, {}, "no source may be -"},
        {{"pages", "-", "-"}, "", 2, {}, "standard input can be read once"},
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
    EXPECT_NE(r2.err.find("tessera: nowhere/a.pdf: No such file or directory\n"), std::string::npos) << r2.err;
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
        Write(name, NumberedPagesReport(i % 3 + 1));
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
    EXPECT_EQ(testpdf::PageCount(m_folder / "r2.pdf"), 3);
    EXPECT_EQ(Run({"pages", "a.txt", "b.txt", "--jobs", "257"}).status, 2);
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
