// A long run of one control: 10,000 pages shown, 1,000 printed, ten
// 500-page PDFs in a row, with pictures and attachments. What the process
// holds (memory, descriptors, temporary files, live drawing objects) is
// measured after a first round has filled the caches and again at the end;
// it must not grow beyond a small allowance. The figures are printed for the record.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pagecontrol/document/frm_transfer_control.h"
#include "platform/files/temp_folder.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/printing/print_dialog.h"
#include "platform/settings/settings.h"
#include "tests/pdfreport/pdf_fixture.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"
#include "tests/support/http_server.h"
#include "tests/support/private_cups.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// What the process holds.
struct Held {
    long residentKb = 0;
    size_t descriptors = 0;
    size_t tempFiles = 0;
    size_t drawingObjects = 0;
    size_t imageBytes = 0;
};

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

size_t Entries(const fs::path& folder, bool recursive) {
    std::error_code ec;
    size_t count = 0;
    if (recursive) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    }
    return count;
}

Held Measure(const fs::path& temp) {
    // Freed heap first goes back: a 500-page join leaves ~20 MB of free
    // blocks in glibc's heap, which is the allocator's high-water mark, not
    // something the control holds.
    ::malloc_trim(0);
    return {ResidentKb(), Entries("/proc/self/fd", false), Entries(temp, true), gdi::LiveObjectCount(),
            gdi::DeviceContext::LiveImageBytes()};
}

// A page with a little of everything: text, lines and boxes, both kinds of
// barcode, pictures from the report's folder (one of them twice), and on
// every 50th page, from the fifth on, an attachment from a loopback server.
std::string Report(int pages, const std::string& attachment) {
    std::string text;
    auto line = [&](const std::string& l) { text += (text.empty() ? "" : "\r\n") + l; };
    for (int p = 1; p <= pages; ++p) {
        const std::string n = std::to_string(p);
        if (p > 1) line("PageBreak");
        line("Font^Arial^" + std::string(p % 2 ? "1" : "0") + "^" + std::to_string(10 + p % 7));
        line("Color^" + std::to_string(p % 256) + "^0^128");
        line("Text^Page " + n + "^1^1");
        line("Line^1^1.5^7^1.5^160^160^160");
        line("Rect^1^2^3^1^31^56^100^0.02");
        line("RoundRect^4^2^2^1^0.1^0.1^31^56^100^0.015");
        line("FillRect^1^3.5^3^0.3^230^236^245");
        line("BarCode^P" + n + "^1^4^^0.5");
        line("2D^4^4^2^0.6^0^-1^0^0^0^Page " + n + "^Soak page " + n);
        line("Image^pictures/logo.png^5^1^1^0.5");
        line("Image^pictures/signature.jpg^5^5^1^0.5");
        line("Image^pictures/logo.png^6^6^0.5^0.25");
        if (p % 50 == 5) line("PDFReport^" + attachment);
    }
    return text;
}

TEST(Soak, OneControlKeepsWhatItHoldsOverALongRun) {
    TESSERA_REQUIRE_CUPS(cups);
    const std::string queue = cups->AddQueue("soak");
    const fs::path temp = testpdf::ScratchFolder("soak");
    fs::permissions(temp, fs::perms::owner_all);
    settings::Mutable().tempFolder = temp;
    settings::Mutable().printerDpi = 150;
    forms::ScopedMessageBoxHandler boxes([](const std::string& text, const std::string&) {
        ADD_FAILURE() << "message box: " << text;
    });
    printing::ScopedPrintDialogHandler chosen(
        [&]() -> std::optional<printing::PrintDialogChoice> { return printing::PrintDialogChoice{queue, 1}; });

    // The examples' folder holds the report's pictures; the server, its attachment.
    const fs::path folder = fs::path(TESSERA_SOURCE_DIR) / "examples";
    testsupport::HttpServer server;
    server.Serve("/terms.pdf", MakePdfBytes(temp, {"Terms"}));
    const std::string attachment = server.Url("/terms.pdf");

    TesseraCtrl control;
    control.SetIsFission(1);
    auto round = [&](int shown, int printed, int pdfs, int pdfPages) {
        control.LoadReportText(Report(shown, attachment), folder);
        for (int page = 1; page <= shown; ++page) control.DrawPage(static_cast<int16_t>(page));
        control.LoadReportText(Report(printed, attachment), folder);
        control.PrintPages();
        control.LoadReportText(Report(pdfPages, attachment), folder);
        for (int i = 0; i < pdfs; ++i) control.MakePDF();
    };
    // Fills the caches (faces, pictures, attachment parses, the writer, the
    // print connection) first.
    round(20, 2, 1, 5);
    const Held start = Measure(temp);
    const auto began = std::chrono::steady_clock::now();
    round(10000, 1000, 10, 500);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const Held end = Measure(temp);
    EXPECT_EQ(testpdf::PageCount(control.GetPDFMain()), 510) << "500 pages and 10 attachments";
    ASSERT_EQ(cups->WaitForJobs(queue, 2, std::chrono::seconds(300)).size(), 2u);

    std::printf("soak: %.1f s; resident %ld kB -> %ld kB; descriptors %zu -> %zu; temporary files %zu -> %zu; "
                "drawing objects %zu -> %zu; image bytes %zu -> %zu\n",
                seconds, start.residentKb, end.residentKb, start.descriptors, end.descriptors, start.tempFiles,
                end.tempFiles, start.drawingObjects, end.drawingObjects, start.imageBytes, end.imageBytes);
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("resident_kb_start", std::to_string(start.residentKb));
    RecordProperty("resident_kb_end", std::to_string(end.residentKb));

    // Allowances: allocator slack, not growth with the work done.
    EXPECT_LE(end.residentKb - start.residentKb, 16 * 1024);
    EXPECT_LE(end.descriptors, start.descriptors + 2);
    EXPECT_LE(end.tempFiles, start.tempFiles);
    EXPECT_LE(end.drawingObjects, start.drawingObjects);
    EXPECT_LE(end.imageBytes, start.imageBytes);
    frmTransferControl::UnloadDefault();
}

}  // namespace
}  // namespace tessera
