// The C interface as a C++ program uses it: real reports drawn to real PNG
// and PDF bytes (read back with cairo and poppler), errors with their lines,
// per-document settings, calls from several threads at once (closing a
// document in use among them), writer callbacks that call back in, and a
// library that exports nothing but its interface.

#include <gtest/gtest.h>

#include <cairo.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "include/tessera/tessera.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"
#include "tests/support/private_cups.h"

namespace {

namespace fs = std::filesystem;

const std::string kInvoice =
    "Font^Arial^1^16\r\nColor^0^0^0\r\nText^Invoice 1042^1^1\r\nLine^1^1.3^7.5^1.3^0^0^0\r\n"
    "Font^Courier New^0^10\r\nText^Total 12.50^1^2\r\nBarCode^INV-1042^1^3^0^0.6\r\n"
    "PageBreak\r\nText^Terms^1^1\r\n";

struct ErrorDeleter {
    void operator()(tessera_error* e) const { tessera_error_free(e); }
};
using Error = std::unique_ptr<tessera_error, ErrorDeleter>;
struct DocDeleter {
    void operator()(tessera_doc* d) const { tessera_close(d); }
};
using Doc = std::unique_ptr<tessera_doc, DocDeleter>;

int Append(void* user, const void* data, size_t size) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

Doc OpenText(const std::string& text, const tessera_options* options = nullptr, const char* base = nullptr) {
    tessera_doc* doc = nullptr;
    tessera_error* err = nullptr;
    EXPECT_EQ(tessera_open_text(text.data(), text.size(), base, options, &doc, &err), 0)
        << (err != nullptr ? err->text : "");
    tessera_error_free(err);
    return Doc(doc);
}

std::string Pdf(tessera_doc* doc, const tessera_pdf_options* options = nullptr) {
    std::string bytes;
    tessera_error* err = nullptr;
    EXPECT_EQ(tessera_pdf(doc, options, Append, &bytes, &err), 0) << (err != nullptr ? err->text : "");
    tessera_error_free(err);
    return bytes;
}

std::string Png(tessera_doc* doc, int page, int dpi = 0) {
    std::string bytes;
    tessera_error* err = nullptr;
    EXPECT_EQ(tessera_render_png(doc, page, dpi, Append, &bytes, &err), 0) << (err != nullptr ? err->text : "");
    tessera_error_free(err);
    return bytes;
}

// Width and height of a PNG, read back with cairo.
std::pair<int, int> PngSize(const std::string& png) {
    struct Reader {
        const std::string* bytes;
        size_t at = 0;
    } reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            std::memcpy(data, r->bytes->data() + r->at, length);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    std::pair<int, int> size{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    cairo_surface_destroy(surface);
    return size;
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

class Scratch {
public:
    Scratch() : m_folder(fs::temp_directory_path() / ("tessera-library-" + std::to_string(::getpid()))) {
        fs::create_directories(m_folder);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return m_folder / name;
    }
    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

// pdfinfo's and pdftotext's view of a PDF.
struct PdfView {
    std::string info;
    std::string text;
};
PdfView Read(const Scratch& scratch, const std::string& pdf, const std::string& name = "read.pdf") {
    const fs::path file = scratch.Write(name, pdf);
    return {RunCommand("pdfinfo '" + file.string() + "' 2>&1"), RunCommand("pdftotext '" + file.string() + "' - 2>&1")};
}

TEST(LibraryTest, ReportBecomesPagesPngAndPdf) {
    Scratch scratch;
    Doc doc = OpenText(kInvoice);
    ASSERT_TRUE(doc);
    EXPECT_EQ(tessera_page_count(doc.get()), 2);

    // Letter at the screen's 96 dpi, then at 48.
    EXPECT_EQ(PngSize(Png(doc.get(), 1)), std::make_pair(816, 1056));
    EXPECT_EQ(PngSize(Png(doc.get(), 2, 48)), std::make_pair(408, 528));

    tessera_pdf_options options{nullptr, "a4", "Invoice 1042", "Corvane Billing"};
    const PdfView pdf = Read(scratch, Pdf(doc.get(), &options));
    EXPECT_NE(pdf.info.find("Pages:           2"), std::string::npos) << pdf.info;
    EXPECT_NE(pdf.info.find("Title:           Invoice 1042"), std::string::npos) << pdf.info;
    EXPECT_NE(pdf.info.find("Author:          Corvane Billing"), std::string::npos) << pdf.info;
    EXPECT_NE(pdf.info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << pdf.info;
    EXPECT_NE(pdf.text.find("Invoice 1042"), std::string::npos);
    EXPECT_NE(pdf.text.find("Terms"), std::string::npos);

    // Only the pages asked for, and the next call's sheet is the document's own again.
    tessera_pdf_options second{"2", nullptr, nullptr, nullptr};
    const PdfView one = Read(scratch, Pdf(doc.get(), &second));
    EXPECT_NE(one.info.find("Pages:           1"), std::string::npos) << one.info;
    EXPECT_NE(one.info.find("612 x 792 pts (letter)"), std::string::npos) << one.info;
    EXPECT_EQ(one.text.find("Invoice"), std::string::npos);
}

TEST(LibraryTest, FileAndUrlSources) {
    Scratch scratch;
    const fs::path file = scratch.Write("march.txt", kInvoice);
    tessera_doc* raw = nullptr;
    tessera_error* err = nullptr;
    ASSERT_EQ(tessera_open_file(file.c_str(), nullptr, &raw, &err), 0);
    Doc fromFile(raw);
    // A file's name is its PDF's title unless one is given.
    EXPECT_NE(Read(scratch, Pdf(fromFile.get())).info.find("Title:           march.txt"), std::string::npos);

    testsupport::HttpServer server;
    server.Serve("/report", kInvoice);
    ASSERT_EQ(tessera_open_url(server.Url("/report").c_str(), nullptr, &raw, &err), 0) << err->text;
    Doc fromUrl(raw);
    EXPECT_EQ(tessera_page_count(fromUrl.get()), 2);
    EXPECT_NE(Read(scratch, Pdf(fromUrl.get())).text.find("Invoice 1042"), std::string::npos);

    // A URL's scheme in any letter case, as an Image line's picture may spell it.
    const std::string shouted = "HTTP://" + server.Url("/report").substr(std::string("http://").size());
    ASSERT_EQ(tessera_open_url(shouted.c_str(), nullptr, &raw, &err), 0) << err->text;
    Doc fromShouted(raw);
    EXPECT_EQ(tessera_page_count(fromShouted.get()), 2);
}

// What a call failed with, as (number, text), or (0, "") when it did not fail.
std::pair<int, std::string> Failure(const std::function<int(tessera_error**)>& call) {
    tessera_error* raw = nullptr;
    const int result = call(&raw);
    Error err(raw);
    if (result == 0) return {0, ""};
    return {err != nullptr ? err->number : -1, err != nullptr ? err->text : ""};
}

struct Found {
    int line;
    std::string text;
};
std::vector<Found> Findings(tessera_doc* doc) {
    tessera_finding* raw = nullptr;
    size_t count = 0;
    tessera_error* err = nullptr;
    EXPECT_EQ(tessera_check(doc, &raw, &count, &err), 0) << (err != nullptr ? err->text : "");
    tessera_error_free(err);
    std::vector<Found> findings;
    for (size_t i = 0; i < count; ++i) findings.push_back({raw[i].line, raw[i].text});
    tessera_free(raw);
    return findings;
}

// A report from a URL is loaded as the command line loads it: nothing is
// drawn or made while it opens, so the call's own pages, paper and title
// apply, a line that fails on page 1 fails only the calls that draw it, and
// check reads the very text that was loaded.
TEST(LibraryTest, UrlDocumentsLoadAsTheCommandLineLoads) {
    Scratch scratch;
    testsupport::HttpServer server;
    server.Serve("/monthly.txt", "ToPDF\r\n" + kInvoice);
    server.Serve("/gone.pdf", "<html>Not here</html>", 404);
    const std::string skipping = "ToPDF\r\nText^Terms^1^1\r\nPDFReport^" + server.Url("/gone.pdf") + "\r\n";
    server.Serve("/skipping.txt", skipping);
    const std::string badFirst = "Text^bad^one^1\r\nPageBreak\r\nText^fine^1^1\r\n";
    server.Serve("/bad-first.txt", badFirst);
    server.Serve("/umlaut.txt", "Text^x^1^1\r\nText^x^\xC3\x84x^1\r\n", 200, "text/plain; charset=utf-8");
    auto openUrl = [&](const std::string& path) {
        tessera_doc* raw = nullptr;
        tessera_error* err = nullptr;
        EXPECT_EQ(tessera_open_url(server.Url(path).c_str(), nullptr, &raw, &err), 0)
            << path << ": " << (err != nullptr ? err->text : "");
        tessera_error_free(err);
        return Doc(raw);
    };

    // A ToPDF report: the closed document's title (its control is kept for
    // the next) is no part of it, and the call's options are.
    {
        Doc alice = OpenText(kInvoice);
        tessera_pdf_options titled{nullptr, nullptr, "Invoice for Alice", nullptr};
        EXPECT_FALSE(Pdf(alice.get(), &titled).empty());
    }
    Doc monthly = openUrl("/monthly.txt");
    ASSERT_TRUE(monthly);
    tessera_pdf_options second{"2", "a4", nullptr, nullptr};
    const PdfView secondPage = Read(scratch, Pdf(monthly.get(), &second));
    EXPECT_NE(secondPage.info.find("Pages:           1"), std::string::npos) << secondPage.info;
    EXPECT_NE(secondPage.info.find("(A4)"), std::string::npos) << secondPage.info;
    EXPECT_NE(secondPage.info.find("Title:           monthly.txt"), std::string::npos) << secondPage.info;
    EXPECT_NE(secondPage.text.find("Terms"), std::string::npos);
    tessera_pdf_options titled{nullptr, nullptr, "March", nullptr};
    EXPECT_NE(Read(scratch, Pdf(monthly.get(), &titled)).info.find("Title:           March"), std::string::npos);

    // An attachment that cannot be had fails the PDF as the same text does.
    Doc skippingUrl = openUrl("/skipping.txt");
    Doc skippingText = OpenText(skipping);
    std::string sink;
    const auto fromUrl = Failure([&](tessera_error** e) { return tessera_pdf(skippingUrl.get(), nullptr, Append, &sink, e); });
    const auto fromText = Failure([&](tessera_error** e) { return tessera_pdf(skippingText.get(), nullptr, Append, &sink, e); });
    EXPECT_EQ(fromText.first, 53);
    EXPECT_EQ(fromUrl, fromText);
    // Worded as the command line words it, at the attachment's line.
    tessera_error* skippedRaw = nullptr;
    ASSERT_EQ(tessera_pdf(skippingUrl.get(), nullptr, Append, &sink, &skippedRaw), -1);
    Error skipped(skippedRaw);
    EXPECT_EQ(skipped->line, 3);
    EXPECT_EQ(std::string(skipped->word), "PDFReport");
    const std::string said = skipped->explanation;
    EXPECT_EQ(said.rfind(server.Url("/skipping.txt") + ":3: PDFReport: ", 0), 0u) << said;
    EXPECT_EQ(said.find('\r'), std::string::npos) << said;
    EXPECT_TRUE(sink.empty());

    // A bad line on page 1 opens, counts, checks and makes page 2.
    Doc bad = openUrl("/bad-first.txt");
    ASSERT_TRUE(bad);
    EXPECT_EQ(tessera_page_count(bad.get()), 2);
    const std::vector<Found> badFindings = Findings(bad.get());
    ASSERT_EQ(badFindings.size(), 1u);
    EXPECT_EQ(badFindings[0].line, 1);
    tessera_pdf_options pageTwo{"2", nullptr, nullptr, nullptr};
    EXPECT_NE(Read(scratch, Pdf(bad.get(), &pageTwo)).text.find("fine"), std::string::npos);
    // Page 2 at another resolution, after page 1 failed: page 1 is not drawn again.
    EXPECT_EQ(Failure([&](tessera_error** e) { return tessera_render_png(bad.get(), 1, 0, Append, &sink, e); }).first, 13);
    EXPECT_EQ(PngSize(Png(bad.get(), 2, 48)), std::make_pair(408, 528));

    // Checked as loaded: once, and read as UTF-8 when the server says so.
    Doc umlaut = openUrl("/umlaut.txt");
    const size_t requests = server.RequestCount();
    const std::vector<Found> umlautFindings = Findings(umlaut.get());
    EXPECT_EQ(server.RequestCount(), requests) << "check downloaded the report again";
    ASSERT_EQ(umlautFindings.size(), 1u);
    EXPECT_NE(umlautFindings[0].text.find("\"\xC3\x84x\""), std::string::npos) << umlautFindings[0].text;
}

// The numbers tessera.h lists as those a call can give.
std::string HeaderText() {
    std::ifstream in(TESSERA_SOURCE_DIR "/include/tessera/tessera.h");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HeaderListsNumber(int number) {
    static const std::string header = HeaderText();
    const size_t from = header.find("Error numbers");
    if (from == std::string::npos) return false;
    const std::regex listed("(^|[^0-9-])" + std::to_string(number) + "([^0-9]|$)");
    return std::regex_search(header.substr(from, header.find("*/", from) - from), listed);
}

tessera_doc* OpenTextWithBase(const std::string& text, const char* base, tessera_error** e) {
    tessera_doc* d = nullptr;
    tessera_open_text(text.data(), text.size(), base, nullptr, &d, e);
    return d;
}

// Each failure a caller meets: its number (one tessera.h lists), its text
// and, for a report line, the line and word.
TEST(LibraryTest, FailuresCarryNumberTextAndLine) {
    Scratch scratch;
    testsupport::HttpServer server;
    server.Serve("/gone", "<html>Not here</html>", 404);
    const std::string bad = "Font^Arial^0^12\r\nText^fine^1^1\r\nText^bad^one^1\r\n";
    const fs::path aFile = scratch.Write("plain.txt", "Text^x^1^1\r\n");
    const std::string missing = (scratch.Folder() / "none.txt").string();

    struct Case {
        const char* name;
        std::function<int(tessera_error**)> call;
        int number;
        std::string textLike;  // searched for, as a regular expression
        int line;
        std::string word;
    };
    Doc good = OpenText(kInvoice);
    Doc failing = OpenText(bad);
    std::string sink;
    const std::vector<Case> cases = {
        {"bad number, render", [&](tessera_error** e) { return tessera_render_png(failing.get(), 1, 0, Append, &sink, e); },
         13, "Type mismatch", 3, "Text"},
        {"bad number, pdf", [&](tessera_error** e) { return tessera_pdf(failing.get(), nullptr, Append, &sink, e); },
         13, "Type mismatch", 3, "Text"},
        {"page past the end", [&](tessera_error** e) { return tessera_render_png(good.get(), 3, 0, Append, &sink, e); },
         9, "page 3 does not exist: the report has 2 pages", 0, ""},
        {"pdf page past the end", [&](tessera_error** e) {
             tessera_pdf_options o{"3", nullptr, nullptr, nullptr};
             return tessera_pdf(good.get(), &o, Append, &sink, e);
         }, 5, "^pages: page 3 does not exist: the report has 2 pages$", 0, ""},
        {"bad dpi", [&](tessera_error** e) { return tessera_render_png(good.get(), 1, 5000, Append, &sink, e); },
         5, "dpi: \"5000\" is out of range, expected 1 to 2978", 0, ""},
        {"bad paper", [&](tessera_error** e) {
             tessera_pdf_options o{nullptr, "napkin", nullptr, nullptr};
             return tessera_pdf(good.get(), &o, Append, &sink, e);
         }, 5, "paper: \"napkin\" is not a paper size", 0, ""},
        {"bad pages", [&](tessera_error** e) {
             tessera_pdf_options o{"3-1", nullptr, nullptr, nullptr};
             return tessera_pdf(good.get(), &o, Append, &sink, e);
         }, 5, "not a list of pages", 0, ""},
        {"writer stops a pdf", [&](tessera_error** e) {
             return tessera_pdf(good.get(), nullptr, [](void*, const void*, size_t) { return 1; }, nullptr, e);
         }, 75, "^Path/File access error: the writer stopped the call$", 0, ""},
        {"writer stops a png", [&](tessera_error** e) {
             return tessera_render_png(good.get(), 1, 0, [](void*, const void*, size_t) { return -1; }, nullptr, e);
         }, 75, "^Path/File access error: the writer stopped the call$", 0, ""},
        {"missing file", [&](tessera_error** e) {
             tessera_doc* d = nullptr;
             return tessera_open_file(missing.c_str(), nullptr, &d, e);
         }, 53, "^File not found: " + missing + "$", 0, ""},
        {"empty base", [&](tessera_error** e) { return OpenTextWithBase(kInvoice, "", e) ? 0 : -1; },
         76, "^Path not found: base_dir : the name is empty$", 0, ""},
        {"missing base", [&](tessera_error** e) { return OpenTextWithBase(kInvoice, missing.c_str(), e) ? 0 : -1; },
         76, "^Path not found: base_dir " + missing + ": No such file", 0, ""},
        {"base is a file", [&](tessera_error** e) { return OpenTextWithBase(kInvoice, aFile.c_str(), e) ? 0 : -1; },
         76, "^Path not found: base_dir " + aFile.string() + ": it is not a folder$", 0, ""},
        {"refused connection", [&](tessera_error** e) {
             tessera_doc* d = nullptr;
             // Port 1 on loopback: nothing listens there.
             return tessera_open_url("http://127.0.0.1:1/report.txt", nullptr, &d, e);
         }, -2147012867, "^A connection with the server could not be established", 0, ""},
        {"404", [&](tessera_error** e) {
             tessera_doc* d = nullptr;
             return tessera_open_url(server.Url("/gone").c_str(), nullptr, &d, e);
         }, 53, "answered HTTP 404 Not Found; nothing was drawn", 0, ""},
        {"not a URL", [&](tessera_error** e) {
             tessera_doc* d = nullptr;
             return tessera_open_url("/etc/passwd", nullptr, &d, e);
         }, 5, "http://", 0, ""},
        {"more pages than a report holds", [&](tessera_error** e) {
             std::string breaks;
             for (int i = 0; i < 32000; ++i) breaks += "PageBreak\r\n";
             return OpenTextWithBase(breaks, nullptr, e) ? 0 : -1;
         }, 9, "Subscript out of range", 20000, ""},
        {"report too long", [&](tessera_error** e) {
             tessera_options* o = tessera_options_new();
             tessera_options_set(o, "TESSERA_MAX_REPORT_BYTES", "10", nullptr);
             tessera_doc* d = nullptr;
             const int r = tessera_open_text(kInvoice.data(), kInvoice.size(), nullptr, o, &d, e);
             tessera_options_free(o);
             return r;
         }, 7, "TESSERA_MAX_REPORT_BYTES", 0, ""},
        {"unknown setting", [&](tessera_error** e) {
             tessera_options* o = tessera_options_new();
             const int r = tessera_options_set(o, "TESSERA_SCREEN_DIP", "96", e);
             tessera_options_free(o);
             return r;
         }, 5, "TESSERA_SCREEN_DIP: not a setting of this system", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        tessera_error* raw = nullptr;
        EXPECT_EQ(c.call(&raw), -1);
        Error err(raw);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->number, c.number);
        EXPECT_TRUE(HeaderListsNumber(err->number)) << err->number;
        EXPECT_TRUE(std::regex_search(err->text, std::regex(c.textLike))) << err->text;
        EXPECT_EQ(err->line, c.line);
        EXPECT_EQ(std::string(err->word), c.word);
        // The command line's words: a line's failure after the report's name and line.
        const std::string explanation = err->explanation;
        const std::string lead = c.line == 0 ? "Error " + std::to_string(c.number) + ": "
                                 : "(text):" + std::to_string(c.line) + ": " + (c.word.empty() ? "" : c.word + ": ");
        EXPECT_EQ(explanation.substr(0, lead.size()), lead) << explanation;
        EXPECT_NE(explanation.find(c.line > 0 ? "[Error " + std::to_string(c.number) : err->text), std::string::npos)
            << explanation;
        EXPECT_TRUE(sink.empty()) << "a failed call wrote output";
    }
}

TEST(LibraryTest, SettingsBelongToTheirDocument) {
    tessera_options* small = tessera_options_new();
    tessera_error* err = nullptr;
    ASSERT_EQ(tessera_options_set(small, "TESSERA_SCREEN_DPI", "24", &err), 0);
    ASSERT_EQ(tessera_options_set(small, "TESSERA_PDF_PAPER", "a5", &err), 0);
    Doc coarse = OpenText(kInvoice, small);
    tessera_options_free(small);
    Doc plain = OpenText(kInvoice);
    const char* before = std::getenv("TESSERA_SCREEN_DPI");

    EXPECT_EQ(PngSize(Png(coarse.get(), 1)), std::make_pair(204, 264));
    EXPECT_EQ(PngSize(Png(plain.get(), 1)), std::make_pair(816, 1056));
    // A call's own resolution, then the document's again.
    EXPECT_EQ(PngSize(Png(plain.get(), 1, 48)), std::make_pair(408, 528));
    EXPECT_EQ(PngSize(Png(plain.get(), 2)), std::make_pair(816, 1056));
    Scratch scratch;
    EXPECT_NE(Read(scratch, Pdf(coarse.get())).info.find("419.528 x 595.276 pts"), std::string::npos);
    EXPECT_NE(Read(scratch, Pdf(plain.get())).info.find("(letter)"), std::string::npos);
    // Nothing of the process changed: not its settings, not its environment.
    EXPECT_EQ(settings::Current().screenDpi, 96);
    EXPECT_EQ(std::getenv("TESSERA_SCREEN_DPI"), before);
}

// A text report reads local pictures only from the folder its caller names.
TEST(LibraryTest, TextReadsLocalPicturesOnlyFromItsBase) {
    Scratch scratch;
    Doc drawing = OpenText("FillRect^0^0^8.5^11^0^128^0\r\n");
    scratch.Write("logo.png", Png(drawing.get(), 1, 10));
    const std::string report = "Image^logo.png^1^1^2^2\r\n";

    Doc withBase = OpenText(report, nullptr, scratch.Folder().c_str());
    EXPECT_FALSE(Png(withBase.get(), 1).empty());
    Doc without = OpenText(report);
    std::string sink;
    tessera_error* raw = nullptr;
    EXPECT_EQ(tessera_render_png(without.get(), 1, 0, Append, &sink, &raw), -1);
    Error err(raw);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->line, 1);
    EXPECT_EQ(std::string(err->word), "Image");
}

TEST(LibraryTest, CheckListsFindings) {
    Doc doc = OpenText("Text^x^1^1\r\nText^y^one^1\r\n");
    tessera_finding* findings = nullptr;
    size_t count = 0;
    tessera_error* err = nullptr;
    ASSERT_EQ(tessera_check(doc.get(), &findings, &count, &err), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(findings[0].line, 2);
    EXPECT_EQ(findings[0].is_error, 1);
    EXPECT_NE(std::string(findings[0].text).find("one"), std::string::npos) << findings[0].text;
    tessera_free(findings);
}

// The control of a closed document serves the next one opened, which draws
// as on a new control: nothing of the closed report's Font or Color carries.
TEST(LibraryTest, ADocumentDrawsAsOnANewControl) {
    const std::string plain = "Text^Plain^1^1\r\n";
    {
        Doc styled = OpenText("Font^Times New Roman^1^40\r\nColor^255^0^0\r\nText^Styled^1^1\r\n");
        EXPECT_FALSE(Png(styled.get(), 1).empty());
        EXPECT_FALSE(Pdf(styled.get()).empty());
    }
    Doc after = OpenText(plain);  // the styled document's control, kept
    Doc beside = OpenText(plain);  // a new control: none is kept now
    EXPECT_EQ(Png(after.get(), 1), Png(beside.get(), 1));
    Scratch scratch;
    EXPECT_EQ(Read(scratch, Pdf(after.get())).text, Read(scratch, Pdf(beside.get())).text);
    // The faces the PDFs embed, without their subset tags.
    auto faces = [&](const std::string& name, const std::string& pdf) {
        return RunCommand("pdffonts '" + scratch.Write(name, pdf).string() + "' | tail -n +3 | cut -d' ' -f1 | cut -d+ -f2");
    };
    EXPECT_EQ(faces("after.pdf", Pdf(after.get())), faces("beside.pdf", Pdf(beside.get())));
}

// Calls from several threads at once are safe: each thread's documents come
// out whole and right, page text and all.
TEST(LibraryTest, ThreadsMayCallAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    Scratch scratch;
    std::atomic<int> good{0};
    Doc shared = OpenText(kInvoice);
    const std::string pageOne = Png(shared.get(), 1);
    const std::string pageTwo = Png(shared.get(), 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string name = "Thread " + std::to_string(t) + " round " + std::to_string(round);
                Doc own = OpenText("Font^Arial^0^12\r\nText^" + name + "^1^1\r\n");
                std::string pdf;
                const bool made = own && tessera_pdf(own.get(), nullptr, Append, &pdf, nullptr) == 0;
                // The document every thread shares, at once.
                std::string png;
                const bool drawn = tessera_render_png(shared.get(), 1 + round % 2, 0, Append, &png, nullptr) == 0;
                const std::string text = Read(scratch, pdf, "thread" + std::to_string(t) + ".pdf").text;
                if (made && drawn && text.find(name) != std::string::npos && png == (round % 2 == 0 ? pageOne : pageTwo)) {
                    ++good;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good.load(), kThreads * kRounds);
}

// A document closed while other threads use it: each call either ends with
// its whole result or fails as closed, never with anything else.
TEST(LibraryTest, CloseRacesCallsOnTheSameDocument) {
    constexpr int kRounds = 20;
    const std::string expected = [] {
        Doc doc = OpenText(kInvoice);
        return Png(doc.get(), 2, 24);
    }();
    int results = 0;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        tessera_doc* doc = OpenText(kInvoice).release();
        std::atomic<bool> go{false};
        struct Outcome {
            int returned = 0;
            std::string png;
            int number = 0;
            std::string text;
        };
        std::vector<Outcome> outcomes(3);
        std::vector<std::thread> users;
        for (Outcome& outcome : outcomes) {
            users.emplace_back([&] {
                while (!go) std::this_thread::yield();
                tessera_error* raw = nullptr;
                outcome.returned = tessera_render_png(doc, 2, 24, Append, &outcome.png, &raw);
                Error err(raw);
                if (err) {
                    outcome.number = err->number;
                    outcome.text = err->text;
                }
            });
        }
        std::thread closer([&] {
            while (!go) std::this_thread::yield();
            // Sometimes before the calls, sometimes among them.
            if (round % 2 == 1) std::this_thread::yield();
            tessera_close(doc);
        });
        go = true;
        for (std::thread& user : users) user.join();
        closer.join();
        for (const Outcome& outcome : outcomes) {
            if (outcome.returned == 0) {
                ++results;
                EXPECT_EQ(outcome.png, expected);
            } else {
                ++refused;
                EXPECT_EQ(outcome.number, 5);
                EXPECT_EQ(outcome.text, "Invalid procedure call or argument: the document is closed");
                EXPECT_TRUE(outcome.png.empty());
            }
        }
    }
    EXPECT_EQ(results + refused, 3 * kRounds);
}

// A writer that calls back into the library: every call is refused with
// its reason, and the call it interrupted still hands over its own pixels;
// a close from there waits for the call to end.
TEST(LibraryTest, WriterCallbacksThatCallBackIn) {
    Doc doc = OpenText(kInvoice);
    Doc other = OpenText(kInvoice);
    const std::string pageOne = Png(doc.get(), 1);
    const std::string smallPageOne = Png(doc.get(), 1, 48);

    struct Reentry {
        const char* name;
        std::function<int(tessera_doc* self, tessera_doc* other, tessera_error**)> call;
    };
    std::string sink;
    const std::vector<Reentry> reentries = {
        {"page 2 of the same document, same dpi",
         [&](tessera_doc* self, tessera_doc*, tessera_error** e) { return tessera_render_png(self, 2, 0, Append, &sink, e); }},
        {"page 2 of the same document, another dpi",
         [&](tessera_doc* self, tessera_doc*, tessera_error** e) { return tessera_render_png(self, 2, 30, Append, &sink, e); }},
        {"a pdf of the same document",
         [&](tessera_doc* self, tessera_doc*, tessera_error** e) { return tessera_pdf(self, nullptr, Append, &sink, e); }},
        {"another document",
         [&](tessera_doc*, tessera_doc* o, tessera_error** e) { return tessera_render_png(o, 1, 0, Append, &sink, e); }},
        {"opening a document", [&](tessera_doc*, tessera_doc*, tessera_error** e) {
             tessera_doc* d = nullptr;
             return tessera_open_text("Text^x^1^1\r\n", 12, nullptr, nullptr, &d, e);
         }},
        {"a page count",
         [&](tessera_doc* self, tessera_doc*, tessera_error**) { return tessera_page_count(self) == -1 ? -1 : 0; }},
    };
    struct Writer {
        std::string out;
        std::function<void()> inside;
        bool called = false;
    };
    auto write = [](void* user, const void* data, size_t size) {
        auto* writer = static_cast<Writer*>(user);
        if (!writer->called) {
            writer->called = true;
            writer->inside();
        }
        writer->out.append(static_cast<const char*>(data), size);
        return 0;
    };
    for (const Reentry& r : reentries) {
        for (const int dpi : {0, 48}) {
            SCOPED_TRACE(std::string(r.name) + " at dpi " + std::to_string(dpi));
            sink.clear();
            int inner = 0;
            std::string innerText = "(no error)";
            Writer writer;
            writer.inside = [&] {
                tessera_error* raw = nullptr;
                inner = r.call(doc.get(), other.get(), &raw);
                Error err(raw);
                if (err) innerText = std::to_string(err->number) + " " + err->text;
            };
            tessera_error* raw = nullptr;
            ASSERT_EQ(tessera_render_png(doc.get(), 1, dpi, write, &writer, &raw), 0) << (raw ? raw->text : "");
            EXPECT_EQ(inner, -1);
            if (std::string(r.name) != "a page count") {
                EXPECT_EQ(innerText,
                          "5 Invalid procedure call or argument: a writer callback called the library; gather the "
                          "output and call again after the call returns");
            }
            EXPECT_TRUE(sink.empty());
            EXPECT_EQ(writer.out, dpi == 0 ? pageOne : smallPageOne);
        }
    }

    // Closed from its own writer: the call ends whole, then the document is closed.
    tessera_doc* closing = OpenText(kInvoice).release();
    Writer writer;
    writer.inside = [&] { tessera_close(closing); };
    ASSERT_EQ(tessera_render_png(closing, 1, 0, write, &writer, nullptr), 0);
    EXPECT_EQ(writer.out, pageOne);
    tessera_error* raw = nullptr;
    // No document was opened since, so the address is still the closed one's.
    EXPECT_EQ(tessera_render_png(closing, 1, 0, Append, &sink, &raw), -1);
    Error err(raw);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(std::string(err->text), "Invalid procedure call or argument: the document is closed");
}

// The library's own writer gathers the output in memory.
TEST(LibraryTest, MemoryWriterGathersTheOutput) {
    Doc doc = OpenText(kInvoice);
    tessera_memory png{};
    ASSERT_EQ(tessera_render_png(doc.get(), 2, 0, tessera_write_memory, &png, nullptr), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(png.data), png.size), Png(doc.get(), 2));
    tessera_free(png.data);
    tessera_memory pdf{};
    ASSERT_EQ(tessera_pdf(doc.get(), nullptr, tessera_write_memory, &pdf, nullptr), 0);
    Scratch scratch;
    EXPECT_NE(Read(scratch, std::string(static_cast<const char*>(pdf.data), pdf.size)).text.find("Terms"),
              std::string::npos);
    tessera_free(pdf.data);
}

// Renders a 5,100 x 6,600 pixel screen (135 MB) in an address space with
// 64 MB to spare, says how the call ended on standard error, and exits.
[[noreturn]] void RenderWithoutRoomForTheScreen() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64 << 20);
    const rlimit limit{room, room};
    ::setrlimit(RLIMIT_AS, &limit);
    tessera_doc* doc = nullptr;
    tessera_open_text("Text^x^1^1\r\n", 12, nullptr, nullptr, &doc, nullptr);
    std::string sink;
    tessera_error* err = nullptr;
    const int returned = tessera_render_png(doc, 1, 600, Append, &sink, &err);
    std::fprintf(stderr, "%d %d %s\n", returned, err != nullptr ? err->number : 0, err != nullptr ? err->text : "");
    std::_Exit(0);
}

// A screen whose pixels cannot be had is out of memory, not a file error.
TEST(LibraryTest, AScreenThatCannotBeAllocatedIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator ends the process when memory runs out
    // unless told to answer null as malloc does; the child is started
    // afresh so that it reads the option.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string withNull = std::string(options != nullptr ? options : "") + ":allocator_may_return_null=1";
    ::setenv("ASAN_OPTIONS", withNull.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    EXPECT_EXIT(RenderWithoutRoomForTheScreen(), ::testing::ExitedWithCode(0),
                "-1 7 Out of memory: the screen's 5100 x 6600 pixels cannot be allocated");
}

// Titles as the caller has them, UTF-8 or not: the PDF is made.
TEST(LibraryTest, TitlesThatAreNotUtf8) {
    Scratch scratch;
    Doc doc = OpenText(kInvoice);
    tessera_pdf_options options{nullptr, nullptr, "Caf\xe9", nullptr};
    std::string pdf;
    tessera_error* raw = nullptr;
    ASSERT_EQ(tessera_pdf(doc.get(), &options, Append, &pdf, &raw), 0) << (raw != nullptr ? raw->text : "");
    const PdfView view = Read(scratch, pdf);
    EXPECT_NE(view.info.find("Title:           Caf"), std::string::npos) << view.info;
    EXPECT_NE(view.text.find("Invoice 1042"), std::string::npos);
}

TEST(LibraryTest, ExportsOnlyItsInterface) {
    const std::string symbols = RunCommand("nm -D --defined-only '" TESSERA_REPORT_LIBRARY "' | awk '{print $3}'");
    ASSERT_FALSE(symbols.empty());
    size_t start = 0;
    int count = 0;
    while (start < symbols.size()) {
        const size_t end = symbols.find('\n', start);
        const std::string name = symbols.substr(start, end - start);
        start = end == std::string::npos ? symbols.size() : end + 1;
        if (name.empty() || name.starts_with("TESSERA_1")) continue;  // the version nodes
        EXPECT_TRUE(name.starts_with("tessera_")) << name;
        ++count;
    }
    EXPECT_GE(count, 14);
}

// With no scheduler to reach, a print fails saying so, queue named or not.
TEST(LibraryTest, PrintingWithoutASchedulerSaysWhy) {
    Doc doc = OpenText(kInvoice);
    // Port 1 on loopback: nothing listens there. This thread's setting only.
    printing::UseScheduler("127.0.0.1:1");
    for (const char* queue : {static_cast<const char*>(nullptr), "Office"}) {
        SCOPED_TRACE(queue != nullptr ? queue : "(default queue)");
        char* jobId = nullptr;
        tessera_error* raw = nullptr;
        EXPECT_EQ(tessera_print(doc.get(), queue, 1, nullptr, &jobId, &raw), -1);
        Error err(raw);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->number, 482);
        EXPECT_EQ(std::string(err->text), "Printer error: cannot reach the print scheduler at 127.0.0.1:1");
        EXPECT_EQ(jobId, nullptr);
    }
    printing::UseScheduler("");
}

TEST(LibraryTest, PrintsOnTheNamedQueue) {
    TESSERA_REQUIRE_CUPS(cups);
    const std::string queue = cups->AddQueue("library");
    Doc doc = OpenText(kInvoice);
    const char* options[] = {"media=A4", nullptr};
    char* jobId = nullptr;
    tessera_error* err = nullptr;
    ASSERT_EQ(tessera_print(doc.get(), queue.c_str(), 2, options, &jobId, &err), 0) << err->text;
    const std::string id = jobId;
    tessera_free(jobId);
    EXPECT_TRUE(id.starts_with(queue + "-")) << id;
    const std::vector<CapturedJob> jobs = cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].copies, 2);
    EXPECT_EQ(std::to_string(jobs[0].id), id.substr(queue.size() + 1));

    // A queue that does not exist fails the call; nothing waits for a dialog.
    EXPECT_EQ(tessera_print(doc.get(), "no-such-queue", 1, nullptr, &jobId, &err), -1);
    Error failed(err);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->number, 482);
    EXPECT_EQ(jobId, nullptr);
}

}  // namespace
