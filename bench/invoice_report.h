#pragma once
// The 1000-page workloads of the PDF and print benchmarks: the bundled
// invoice's first page repeated with its own page number, and with the logo,
// a Code 39 and a PDF417 symbol on every page. Three kinds of page: the
// invoice with its small PDF417 (a shipping reference), the same page with a
// large PDF417 (a 1,000-character record, the benchmark's own page), and
// the invoice's text and shapes alone.

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/http_server.h"

namespace benchdata {

// The invoice's logo: a 96 x 96 PNG written to `file` (the direct programs
// read it there) and served by `server`; returns its URL.
inline std::string ServeLogo(testsupport::HttpServer& server, const std::filesystem::path& file) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 96, 96);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.12, 0.22, 0.4);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::filesystem::create_directories(file.parent_path());
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
    std::ifstream in(file, std::ios::binary);
    server.Serve("/logo.png", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return server.Url("/logo.png");
}

enum class Symbols { Small, Large, None };

inline const char* NameOf(Symbols s) {
    return s == Symbols::Small ? "invoice" : s == Symbols::Large ? "large PDF417" : "text and shapes";
}

// 1,000 characters of a page's record: letters, digits and punctuation that
// need no escaping in a report line, different on every page.
inline std::string Record(int page) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -./:;,+*";
    std::string record;
    uint32_t state = 2463534242u ^ static_cast<uint32_t>(page);
    while (record.size() < 1000) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        record += kAlphabet[state % kAlphabet.size()];
    }
    return record;
}

inline std::string InvoicePage(int page, int pages, const std::string& logoUrl, Symbols symbols = Symbols::Small) {
    std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/examples/invoice.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string first = text.substr(0, text.find("\r\nPageBreak"));
    const std::string marker = "Page 1 of 2";
    if (size_t at = first.find(marker); at != std::string::npos) {
        first.replace(at, marker.size(), "Page " + std::to_string(page) + " of " + std::to_string(pages));
    }
    if (symbols == Symbols::None) return first;
    const std::string number = "INV-" + std::to_string(20000 + page);
    first += "\r\nImage^" + logoUrl + "^0.55^0.55^0.8^0.8" + "\r\nBarCode^" + number + "^5.2^9.3^x^0.7";
    if (symbols == Symbols::Small) {
        return first + "\r\n2D^0.6^9.2^2.4^0.8^2^6^0^0^0^Ship to^" + number + "%94Harlow Engineering Ltd%94GU2 7QT";
    }
    return first + "\r\n2D^0.6^7.4^4.4^2.6^20^4^0^0^0^Record " + number + "^" + Record(page);
}

inline std::string InvoiceReport(int pages, const std::string& logoUrl, Symbols symbols = Symbols::Small) {
    std::string report;
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) report += "\r\nPageBreak\r\n";
        report += InvoicePage(p, pages, logoUrl, symbols);
    }
    return report;
}

}  // namespace benchdata
