// Writing on a full file system: every writer of the product fails naming
// the file it could not write and the system's reason, and leaves nothing
// that could pass for a finished file; the command line and the C library
// tell their callers so instead of handing over an empty or cut document.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/pdfmerge/document_info.h"
#include "components/pdfmerge/pdf_merge.h"
#include "components/pdfwriter/kvrpdf.h"
#include "include/tessera/tessera.h"
#include "platform/automation/automation_error.h"
#include "tests/files/scratch.h"
#include "tests/files/small_file_system.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;
using files_test::Scratch;

// Fill writes 4096-byte blocks, so 256 KiB takes at most 64 of them to fill the disk.
constexpr size_t kFileSystemBytes = 256 * 1024;
// The C library's message for ENOSPC; every failure text must carry it, so the system's reason has
// to reach the caller.
constexpr const char* kFull = "No space left on device";

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so tests can compare against a fixed list whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
}

class FullFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here stops the test body from running, so no case proceeds without a
        // tmpfs.
        REQUIRE_SMALL_FILE_SYSTEM(m_disk, kFileSystemBytes);
        // The temporary folder exists before the disk is full, as a folder
        // made long before a run would.
        m_temp = m_disk->Path() / "tmp";
        fs::create_directory(m_temp);
        // Mode 0700, so the folder passes as private when a writer uses it as its temporary
        // folder.
        fs::permissions(m_temp, fs::perms::owner_all, fs::perm_options::replace);
        // The inputs live in scratch, off the tmpfs, and are written before Fill, so every writer
        // under test starts from whole inputs.
        Scratch::Write(m_scratch / "report.txt", NumberedPagesReport(3));
        MakePdf(m_scratch / "whole.pdf");
        // From now on any write of data on the tmpfs fails, but empty files can still be made;
        // LeftOnDisk therefore catches empty leftovers too.
        m_disk->Fill();
    }

    static void MakePdf(const fs::path& file) {
        // Nothing is checked here: a failure must come out as an AutomationError, which the first
        // case below catches.
        kvrpdf::KVRPDF writer;
        writer.OpenDocument(file.string());
        writer.WriteText("Whole", 1, 1);
        writer.CloseDocument();
    }

    // The files on the disk besides the filler.
    std::vector<std::string> LeftOnDisk() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(m_disk->Path())) {
            // Folders such as m_temp are skipped, so an empty result means no file of any size was
            // left, including inside m_temp.
            if (!entry.is_directory() && entry.path() != m_disk->Path() / "filler") left.push_back(entry.path());
        }
        return left;
    }

    std::unique_ptr<files_test::SmallFileSystem> m_disk;
    fs::path m_temp;
    Scratch m_scratch;
};

TEST_F(FullFileSystem, EveryWriterFailsNamingTheFileAndTheReason) {
    const fs::path whole = m_scratch / "whole.pdf";
    struct Case {
        const char* writer;
        // Writes to the file given; the failure's text, empty when none.
        std::function<std::string(const fs::path&)> write;
    };
    // Returns the description of an AutomationError, or an empty string when the body returns
    // normally; a writer that reports no failure then fails both find checks below.
    auto thrown = [](const std::function<void()>& body) -> std::string {
        try {
            body();
        } catch (const automation::AutomationError& e) {
            return e.Description();
        }
        return {};
    };
    const Case cases[] = {
        {"the PDF writer", [&](const fs::path& file) { return thrown([&] { MakePdf(file); }); }},
        {"a join of PDF files", [&](const fs::path& file) -> std::string {
             // Both apSetFunction calls add pages from the same whole PDF; the failure is expected
             // only at apClose, which returns 0 on success.
             const int32_t join = pdfmerge::apCreateMerge(file.string());
             pdfmerge::apSetFunction(join, pdfmerge::kAddPages, 0, 0, whole.string(), "0");
             pdfmerge::apSetFunction(join, pdfmerge::kAddPages, 0, 0, whole.string(), "0");
             return pdfmerge::apClose(join) == 0 ? std::string() : pdfmerge::LastError();
         }},
        {"a PDF given its title", [&](const fs::path& file) {
             return pdfmerge::WriteWithDocumentInfo(whole.string(), file.string(), "Invoices", "Billing");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        // Every case reuses this name, which holds only because each earlier case left no file
        // there.
        const fs::path file = m_temp / "out";
        const std::string why = c.write(file);
        EXPECT_NE(why.find(file.string()), std::string::npos) << why;
        EXPECT_NE(why.find(kFull), std::string::npos) << why;
        EXPECT_FALSE(fs::exists(file)) << "a cut file would pass for a finished one";
    }
}

TEST_F(FullFileSystem, CommandsFailSayingWhichFileAndWhy) {
    struct Case {
        std::vector<std::string> args;
        // When true, the output goes to scratch, which has room, and only the temporary folder
        // lies on the full disk.
        bool fullTemporaryFolder;  // else the output's folder is the full one
        fs::path named;            // the file the message names
    };
    const fs::path here = m_scratch.Path();
    const Case cases[] = {
        {{"pdf", "report.txt", "--output", (here / "o.pdf").string()}, true, m_temp},
        {{"render", "report.txt", "--output", (here / "o.png").string()}, true, m_temp},
        {{"pdf", "report.txt", "--output", (m_disk->Path() / "o.pdf").string()}, false, m_disk->Path() / "o.pdf"},
        {{"render", "report.txt", "--output", (m_disk->Path() / "o.png").string()}, false, m_disk->Path() / "o.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.fullTemporaryFolder ? " with a full temporary folder" : " to a full disk"));
        // The variable is unset right after the run, so the cases that write straight to the disk
        // use the default temporary folder.
        if (c.fullTemporaryFolder) ::setenv("TESSERA_TEMP_DIR", m_temp.c_str(), 1);
        const RunResult r = RunTessera(c.args, here);
        ::unsetenv("TESSERA_TEMP_DIR");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.named.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(kFull), std::string::npos) << r.err;
        // The list is exact, so any o.pdf or o.png, even an empty one, fails the check.
        EXPECT_EQ(Names(here), (std::vector<std::string>{"report.txt", "stderr", "stdin", "stdout", "whole.pdf"}))
            << "no output, empty or cut";
        EXPECT_EQ(LeftOnDisk(), std::vector<std::string>{});
    }
}

struct ErrorDeleter {
    void operator()(tessera_error* e) const { tessera_error_free(e); }
};
using Error = std::unique_ptr<tessera_error, ErrorDeleter>;

int Append(void* user, const void* data, size_t size) {
    // Collects every chunk handed over and returns 0 for each one.
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

TEST_F(FullFileSystem, TheLibraryFailsSayingWhichFileAndWhy) {
    tessera_options* options = tessera_options_new();
    tessera_error* raw = nullptr;
    ASSERT_EQ(tessera_options_set(options, "TESSERA_TEMP_DIR", m_temp.c_str(), &raw), 0);
    const std::string report = NumberedPagesReport(3);
    tessera_doc* doc = nullptr;
    // Opening works on the full disk because the report text is passed as bytes in memory.
    ASSERT_EQ(tessera_open_text(report.data(), report.size(), nullptr, options, &doc, &raw), 0);
    tessera_options_free(options);

    std::string pdf;
    // -1 is expected, and pdf must stay empty: not one byte of a partial document may reach the
    // callback.
    ASSERT_EQ(tessera_pdf(doc, nullptr, Append, &pdf, &raw), -1) << pdf.size() << " bytes handed over";
    // Takes ownership of the error, so it is freed when the test ends.
    const Error failed(raw);
    EXPECT_EQ(pdf, "");
    // The text must name the temporary folder, since that is where the library tried to write.
    EXPECT_NE(std::string(failed->text).find(m_temp.string()), std::string::npos) << failed->text;
    EXPECT_NE(std::string(failed->text).find(kFull), std::string::npos) << failed->text;

    // A page's picture is made in memory: the full disk takes nothing from it.
    std::string png;
    EXPECT_EQ(tessera_render_png(doc, 2, 0, Append, &png, &raw), 0);
    tessera_error_free(raw);
    EXPECT_TRUE(png.starts_with("\x89PNG")) << png.size() << " bytes";
    // The check ends with the IEND chunk that closes a PNG, so a cut image fails it.
    EXPECT_TRUE(png.ends_with(std::string("IEND\xae\x42\x60\x82", 8))) << "a whole PNG";
    tessera_close(doc);
    // Checked after tessera_close, so nothing may be left on the disk once the document is closed.
    EXPECT_EQ(LeftOnDisk(), std::vector<std::string>{});
}

}  // namespace
