/*
 * Covers two layers. The control's MergePDFs appends a source PDF to a destination, or moves it
 * into place when there is no destination, and only for files that lie directly in the work
 * folder. Under it, the merge library runs jobs: apCreateMerge takes an output path and returns a
 * handle above 0, or 0 on refusal; apSetFunction with kAddPages queues inputs; apClose writes them
 * in call order. apClose returns 0 on success, or -1 with no output file left and LastError set,
 * and either way the handle is released. Failures of the control show an Error box; refused paths
 * change nothing and show nothing.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "components/pdfmerge/pdf_merge.h"
#include "tests/pdfreport/pdf_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Binary mode, so the PDF bytes are written unchanged.
void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class MergePdfs : public PdfRunTest {
protected:
    // m_one has one page (X1) and m_two two (Y1, Y2), so page markers show which file went where.
    void SetUp() override {
        PdfRunTest::SetUp();
        m_one = MakePdfBytes(m_folder, {"X1"});
        m_two = MakePdfBytes(m_folder, {"Y1", "Y2"});
        m_control.SetIsFission(1);
    }
    TesseraCtrl m_control;
    std::string m_one;
    std::string m_two;
};

TEST_F(MergePdfs, AppendsOrMovesIntoPlaceInsideTheWorkFolder) {
    WriteFile(m_folder / "dest.pdf", m_one);
    WriteFile(m_folder / "src.pdf", m_two);
    // The same call is reached by name through automation and directly below. An existing
    // destination gets the source's pages after its own, and the source is deleted.
    m_control.InvokeByName("MergePDFs", {automation::Variant(Work("dest.pdf")), automation::Variant(Work("src.pdf"))});
    EXPECT_EQ(PageMarkers(m_folder / "dest.pdf"), (std::vector<std::string>{"X1", "Y1", "Y2"}));
    EXPECT_FALSE(fs::exists(m_folder / "src.pdf"));
    EXPECT_TRUE(QpdfCheckPasses(m_folder / "dest.pdf"));

    WriteFile(m_folder / "src.pdf", m_two);
    m_control.MergePDFs(Work("new.pdf"), Work("src.pdf"));
    EXPECT_EQ(PageMarkers(m_folder / "new.pdf"), (std::vector<std::string>{"Y1", "Y2"})) << "moved: nothing to append to";
    EXPECT_FALSE(fs::exists(m_folder / "src.pdf"));
    EXPECT_TRUE(m_shown.empty());
}

TEST_F(MergePdfs, ABrokenSourceIsReportedDeletedAndTheDestinationKept) {
    // Runs both with and without a destination. Each time the source is deleted and one Error box
    // is shown, and the destination is left byte for byte as it was, or left absent.
    for (bool destExists : {true, false}) {
        SCOPED_TRACE(destExists);
        m_shown.clear();
        fs::remove(m_folder / "dest.pdf");
        if (destExists) WriteFile(m_folder / "dest.pdf", m_one);
        WriteFile(m_folder / "src.pdf", "%PDF-1.4 truncated");
        m_control.MergePDFs(Work("dest.pdf"), Work("src.pdf"));
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].first, "Error");
        EXPECT_FALSE(fs::exists(m_folder / "src.pdf"));
        EXPECT_EQ(fs::exists(m_folder / "dest.pdf"), destExists) << "a broken file never becomes the main file";
        if (destExists) {
            EXPECT_EQ(ReadAll(m_folder / "dest.pdf"), m_one);
        }
    }
}

TEST_F(MergePdfs, HostCallsOutsideTheWorkFolderTouchNothing) {
    const fs::path outside = testpdf::ScratchFolder("pdfreport-outside");
    WriteFile(outside / "src.pdf", m_two);
    WriteFile(outside / "dest.pdf", m_one);
    WriteFile(m_folder / "dest.pdf", m_one);
    WriteFile(m_folder / "src.pdf", m_two);
    fs::create_symlink(outside / "src.pdf", m_folder / "link.pdf");
    fs::create_directory(m_folder / "sub");
    WriteFile(m_folder / "sub" / "src.pdf", m_two);
    fs::create_directory_symlink(outside, m_folder / "linkdir");
    const std::string inside = Work("dest.pdf");
    struct Case {
        const char* name;
        std::string dest;
        std::string src;
    };
    // Every one of these names is refused, even ones that resolve into the folder: dot-dot
    // segments, subfolders, links, relative and empty names. Only an absolute name directly inside
    // the folder is taken.
    const Case cases[] = {
        {"source in another folder", inside, (outside / "src.pdf").string()},
        {"destination in another folder", (outside / "dest.pdf").string(), Work("src.pdf")},
        {"dot-dot out of the folder", inside, Work("../pdfreport-outside/src.pdf")},
        {"dot-dot back into the folder", inside, Work("sub/../src.pdf")},
        {"a subfolder", inside, Work("sub/src.pdf")},
        {"a symbolic link to a file", inside, Work("link.pdf")},
        {"a folder reached through a link", inside, Work("linkdir/src.pdf")},
        {"a relative name", inside, "src.pdf"},
        {"an empty name", inside, ""},
        {"the folder itself", inside, m_folder.string() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_control.MergePDFs(c.dest, c.src);
        // The refusal shows no box, and afterwards every file, including the outside ones and the
        // link itself, still holds its bytes.
        EXPECT_TRUE(m_shown.empty());
        EXPECT_EQ(ReadAll(m_folder / "dest.pdf"), m_one);
        EXPECT_EQ(ReadAll(m_folder / "src.pdf"), m_two);
        EXPECT_EQ(ReadAll(outside / "src.pdf"), m_two);
        EXPECT_EQ(ReadAll(outside / "dest.pdf"), m_one);
        EXPECT_EQ(ReadAll(m_folder / "sub" / "src.pdf"), m_two);
        EXPECT_TRUE(fs::is_symlink(m_folder / "link.pdf"));
    }
}

TEST(MergeLibrary, JoinsInputsInCallOrderAndFailsWithoutLeavingOutput) {
    const fs::path folder = testpdf::ScratchFolder("pdfreport-library");
    WriteFile(folder / "a.pdf", MakePdfBytes(folder, {"A1", "A2"}));
    WriteFile(folder / "b.pdf", MakePdfBytes(folder, {"B1"}));
    WriteFile(folder / "bad.pdf", "not a pdf at all");
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        int32_t result;
        std::vector<std::string> pages;
    };
    // Inputs may repeat and come in any order. A broken, missing or absent input makes apClose
    // fail with -1.
    const Case cases[] = {
        {"in order", {"a.pdf", "b.pdf"}, 0, {"A1", "A2", "B1"}},
        {"reversed, repeated", {"b.pdf", "a.pdf", "b.pdf"}, 0, {"B1", "A1", "A2", "B1"}},
        {"a broken input", {"a.pdf", "bad.pdf"}, -1, {}},
        {"a missing input", {"a.pdf", "missing.pdf"}, -1, {}},
        {"no input", {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = folder / "out.pdf";
        // Removed first, so the failure cases prove that apClose left no file, not that an old one
        // stayed.
        fs::remove(out);
        const int32_t handle = pdfmerge::apCreateMerge(out.string());
        ASSERT_GT(handle, 0);
        for (const auto& input : c.inputs) {
            EXPECT_EQ(pdfmerge::apSetFunction(handle, pdfmerge::kAddPages, 0, 0, (folder / input).string(), "0"), 0);
        }
        EXPECT_EQ(pdfmerge::apClose(handle), c.result);
        if (c.result == 0) {
            EXPECT_EQ(PageMarkers(out), c.pages);
        } else {
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(pdfmerge::LastError().empty());
        }
        // The handle is released even when apClose fails, so a second close returns -1.
        EXPECT_EQ(pdfmerge::apClose(handle), -1) << "a closed job is gone";
    }
    // An empty output path is refused at creation with 0. An unknown handle, or a function code
    // other than kAddPages, makes apSetFunction return -1.
    EXPECT_EQ(pdfmerge::apCreateMerge(""), 0);
    EXPECT_EQ(pdfmerge::apSetFunction(12345, pdfmerge::kAddPages, 0, 0, "x", "0"), -1);
    const int32_t handle = pdfmerge::apCreateMerge((folder / "x.pdf").string());
    EXPECT_EQ(pdfmerge::apSetFunction(handle, 1, 0, 0, (folder / "a.pdf").string(), "0"), -1) << "unknown code";
    pdfmerge::apClose(handle);
    // For the two-page a.pdf the check returns 2; for a file that is not a PDF it returns -1.
    EXPECT_EQ(pdfmerge::CheckInput((folder / "a.pdf").string()), 2);
    EXPECT_EQ(pdfmerge::CheckInput((folder / "bad.pdf").string()), -1);
}

TEST(MergeLibrary, AnOutputThatCannotBeWrittenInFullFailsTheJob) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = testpdf::ScratchFolder("merge-library-full");
    std::vector<std::string> pages;
    for (int i = 1; i <= 20; ++i) pages.push_back("P" + std::to_string(i));
    WriteFile(folder / "in.pdf", MakePdfBytes(folder, pages));
    const uintmax_t size = fs::file_size(folder / "in.pdf");
    // In a child with files limited to half the input's size, as a full
    // disk would stop the write; the limit fails writes instead of ending the process.
    auto run = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        // Half the input's size; a single-input job writes roughly the input's size, so the write
        // cannot complete.
        rlimit limited{size / 2, size / 2};
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const int32_t job = pdfmerge::apCreateMerge((folder / "out.pdf").string());
        pdfmerge::apSetFunction(job, pdfmerge::kAddPages, 0, 0, (folder / "in.pdf").string(), "0");
        const int32_t result = pdfmerge::apClose(job);
        std::fprintf(stderr, "result %d, output left: %s\n", result, fs::exists(folder / "out.pdf") ? "yes" : "no");
        std::_Exit(0);
    };
    // A partial write counts as failure: -1 is returned and the partly written output is removed.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "result -1, output left: no");
}

TEST(MergeLibrary, OpenJobsAreBounded) {
    std::vector<int32_t> handles;
    // Creation succeeds for an output in a folder that does not exist, so no file is opened before
    // apClose. kMaxJobs open jobs fill the table, and one more is refused with 0.
    for (int i = 0; i < pdfmerge::kMaxJobs; ++i) handles.push_back(pdfmerge::apCreateMerge("/nonexistent/x.pdf"));
    for (int32_t h : handles) EXPECT_GT(h, 0);
    EXPECT_EQ(pdfmerge::apCreateMerge("/nonexistent/x.pdf"), 0);
    for (int32_t h : handles) pdfmerge::apClose(h);
    // Closing the jobs frees their slots, so creation works again.
    const int32_t again = pdfmerge::apCreateMerge("/nonexistent/x.pdf");
    EXPECT_GT(again, 0);
    pdfmerge::apClose(again);
}

}  // namespace
}  // namespace tessera
