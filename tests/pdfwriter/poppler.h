#pragma once
// Reading PDF files back with poppler's command-line tools.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace testpdf {

// Runs a program with fixed arguments and returns what it wrote on standard output.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;  // points from the top-left corner
};

// The value of attribute name="..." in text after position from.
inline double Attribute(const std::string& text, size_t from, const std::string& name) {
    size_t at = text.find(name + "=\"", from);
    if (at == std::string::npos) return 0;
    return std::stod(text.substr(at + name.size() + 2));
}

// The words of every page (or of one page, from 1), with their boxes.
inline std::vector<Word> Words(const std::filesystem::path& pdf, int page = 0) {
    const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    std::string html = Run("pdftotext -bbox" + pages + " " + Quote(pdf) + " - 2>/dev/null");
    std::vector<Word> words;
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        size_t open = html.find('>', at);
        size_t close = html.find("</word>", open);
        if (open == std::string::npos || close == std::string::npos) break;
        words.push_back({html.substr(open + 1, close - open - 1), Attribute(html, at, "xMin"), Attribute(html, at, "yMin"),
                         Attribute(html, at, "xMax"), Attribute(html, at, "yMax")});
    }
    return words;
}

inline const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words) {
        if (w.text == text) return &w;
    }
    return nullptr;
}

inline int PageCount(const std::filesystem::path& pdf) {
    std::string info = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
    size_t at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::stoi(info.substr(at + 6));
}

inline std::string Fonts(const std::filesystem::path& pdf) { return Run("pdffonts " + Quote(pdf) + " 2>/dev/null"); }

// A fresh folder for one test's files.
inline std::filesystem::path ScratchFolder(const std::string& name) {
    auto folder = std::filesystem::path(TESSERA_BINARY_DIR) / "test-output" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace testpdf

namespace testpdf {

// A grey raster of part of a PDF's first page, without smoothing.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    int At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * width + x); }
    bool Dark(int x, int y) const { return At(x, y) < 128; }
};

// The region of one page (the first unless named) in shades of grey.
inline Raster Rasterize(const std::filesystem::path& pdf, int dpi, int x, int y, int w, int h, int page = 1) {
    std::string pgm = Run("pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) + " -r " +
                          std::to_string(dpi) + " -x " + std::to_string(x) + " -y " +
                          std::to_string(y) + " -W " + std::to_string(w) + " -H " + std::to_string(h) +
                          " -gray -aa no -aaVector no -singlefile " + Quote(pdf) + " 2>/dev/null");
    Raster r;
    // "P5\n<w> <h>\n255\n" then the bytes.
    size_t pos = 0;
    auto token = [&] {
        while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        size_t start = pos;
        while (pos < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        return pgm.substr(start, pos - start);
    };
    if (token() != "P5") return r;
    r.width = std::stoi(token());
    r.height = std::stoi(token());
    token();
    ++pos;
    r.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(pos), pgm.end());
    if (r.pixels.size() < static_cast<size_t>(r.width) * r.height) r.width = r.height = 0;
    return r;
}

}  // namespace testpdf
