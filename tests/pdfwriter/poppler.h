#pragma once
// Reading PDF files back with poppler's command-line tools.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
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

// The words of every page, with their boxes.
inline std::vector<Word> Words(const std::filesystem::path& pdf) {
    std::string html = Run("pdftotext -bbox " + Quote(pdf) + " - 2>/dev/null");
    std::vector<Word> words;
    std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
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
    std::smatch m;
    if (std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) return std::stoi(m[1]);
    return -1;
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

inline Raster Rasterize(const std::filesystem::path& pdf, int dpi, int x, int y, int w, int h) {
    std::string pgm = Run("pdftoppm -r " + std::to_string(dpi) + " -x " + std::to_string(x) + " -y " +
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
