// Attachments from a hostile server: each is refused on arrival with the
// attachment error box, and the report's own pages and every good
// attachment stay.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pdfreport/pdf_fixture.h"
#include "tests/support/http_server.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// A PDF from object bodies (object i + 1 is bodies[i]; 1 is the catalog),
// with a correct cross-reference table.
std::string PdfOf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string Ref(size_t object) { return std::to_string(object) + " 0 R"; }

// A page tree nested depth levels deep above its one page.
std::string DeepPageTree(size_t depth) {
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (size_t level = 0; level < depth; ++level) {
        const size_t self = bodies.size() + 1;
        bodies.push_back("<< /Type /Pages /Kids [" + Ref(self + 1) + "] /Count 1" +
                         (level > 0 ? " /Parent " + Ref(self - 1) : "") + " >>");
    }
    bodies.push_back("<< /Type /Page /Parent " + Ref(bodies.size()) + " /MediaBox [0 0 612 792] >>");
    return PdfOf(bodies);
}

// One page whose resources start a chain of length objects, each naming the next.
std::string DeepObjectChain(size_t length) {
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>"};
    for (size_t i = 0; i < length; ++i) bodies.push_back("<< /Next " + Ref(bodies.size() + 2) + " >>");
    bodies.push_back("<< >>");
    return PdfOf(bodies);
}

class HostileAttachment : public PdfRunTest {
protected:
    void SetUp() override {
        PdfRunTest::SetUp();
        m_good = MakePdfBytes(m_folder, {"B1"});
        m_server.Serve("/b.pdf", m_good);
        m_control.SetIsFission(1);
    }
    // Makes a PDF of the report's page P1, the attachment at path, a good
    // attachment and page P2; the attachment must be refused with a box
    // whose text holds says.
    void ExpectRefused(const std::string& path, const std::string& says) {
        m_shown.clear();
        LoadLines(m_control, {"Text^P1^1^1", "PDFReport^" + m_server.Url(path), "PDFReport^" + m_server.Url("/b.pdf"),
                              "Text^P2^1^1"});
        m_control.MakePDF();
        ASSERT_EQ(m_shown.size(), 1u);
        const std::string& text = m_shown[0].second;
        EXPECT_TRUE(text.starts_with("An error occured while attempting to import a PDF attachment to a report.")) << text;
        EXPECT_TRUE(text.ends_with("\r\nThe attachment will be skipped.")) << text;
        EXPECT_NE(text.find(says), std::string::npos) << text;
        const fs::path main = m_control.GetPDFMain();
        EXPECT_EQ(PageMarkers(main), (std::vector<std::string>{"P1", "B1", "P2"}));
        EXPECT_TRUE(QpdfCheckPasses(main));
    }

    testsupport::HttpServer m_server;
    TesseraCtrl m_control;
    std::string m_good;
};

TEST_F(HostileAttachment, DeepNestingIsRefusedBeforeTheLibraryRecursesIntoIt) {
    m_server.Serve("/tree.pdf", DeepPageTree(100000));
    ExpectRefused("/tree.pdf", "page tree is nested more than");
    m_server.Serve("/chain.pdf", DeepObjectChain(100000));
    ExpectRefused("/chain.pdf", "objects are nested more than");
    // Shallow versions of both are ordinary attachments.
    m_server.Serve("/shallow.pdf", DeepObjectChain(50));
    m_shown.clear();
    LoadLines(m_control, {"Text^P1^1^1", "PDFReport^" + m_server.Url("/shallow.pdf")});
    m_control.MakePDF();
    EXPECT_TRUE(m_shown.empty());
    EXPECT_EQ(testpdf::PageCount(m_control.GetPDFMain()), 2);
}

TEST_F(HostileAttachment, APdfWithoutPagesIsRefusedOnArrival) {
    m_server.Serve("/empty.pdf", PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
    ExpectRefused("/empty.pdf", "has no pages");
}

TEST_F(HostileAttachment, ACutOrStalledTransferIsNeverMerged) {
    const std::string big = MakePdfBytes(m_folder, std::vector<std::string>(40, "C"));
    m_server.ServeDropping("/cut.pdf", big, big.size() / 2);
    ExpectRefused("/cut.pdf", "The error is -2147");
    settings::Mutable().stallTimeoutSeconds = 1;
    m_server.ServeStalling("/stall.pdf", big.substr(0, big.size() / 2), big.size());
    ExpectRefused("/stall.pdf", "The error is -2147");
}

TEST_F(HostileAttachment, EndlessOrForeignAnswersStopEarly) {
    // Not a PDF: refused at its first bytes, however long it would run.
    m_server.ServeEndless("/html.pdf", "<html><body>Not Found</body></html>");
    ExpectRefused("/html.pdf", "not a PDF file");
    // A PDF header followed by no end: stopped at the download bound.
    settings::Mutable().maxDownloadBytes = 1 << 20;
    m_server.ServeEndless("/endless.pdf", "%PDF-1.4\n");
    ExpectRefused("/endless.pdf", "TESSERA_MAX_DOWNLOAD_BYTES");
    settings::Mutable().maxPdfPages = 3;
    m_server.Serve("/many.pdf", MakePdfBytes(m_folder, {"M1", "M2", "M3", "M4"}));
    ExpectRefused("/many.pdf", "TESSERA_MAX_PDF_PAGES");
}

}  // namespace
}  // namespace tessera
