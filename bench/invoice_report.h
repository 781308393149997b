#pragma once
// The 1000-page invoice workload of the PDF benchmarks: the bundled
// invoice's first page repeated with its own page number, a Code 39 and a
// PDF417 symbol and the logo on every page.

#include <fstream>
#include <iterator>
#include <string>

namespace benchdata {

inline std::string InvoicePage(int page, int pages, const std::string& logoUrl) {
    std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/examples/invoice.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string first = text.substr(0, text.find("\r\nPageBreak"));
    const std::string marker = "Page 1 of 2";
    if (size_t at = first.find(marker); at != std::string::npos) {
        first.replace(at, marker.size(), "Page " + std::to_string(page) + " of " + std::to_string(pages));
    }
    const std::string number = "INV-" + std::to_string(20000 + page);
    return first + "\r\nImage^" + logoUrl + "^0.55^0.55^0.8^0.8" + "\r\nBarCode^" + number + "^5.2^9.3^x^0.7" +
           "\r\n2D^0.6^9.2^2.4^0.8^2^6^0^0^0^Ship to^" + number + "%94Harlow Engineering Ltd%94GU2 7QT";
}

inline std::string InvoiceReport(int pages, const std::string& logoUrl) {
    std::string report;
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) report += "\r\nPageBreak\r\n";
        report += InvoicePage(p, pages, logoUrl);
    }
    return report;
}

}  // namespace benchdata
