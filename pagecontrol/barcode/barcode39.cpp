#include "pagecontrol/barcode/barcode39.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/gdi/cell_grid.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"

namespace tessera::mBarcode39 {
namespace {

struct TableEntry {
    char character;
    const char* pattern;
};

// The published Code 39 patterns, in the order the lookup compares them.
constexpr std::array<TableEntry, 44> kTable = {{
    {'0', "SSSLLSLSSI"}, {'1', "LSSLSSSSLI"}, {'2', "SSLLSSSSLI"}, {'3', "LSLLSSSSSI"}, {'4', "SSSLLSSSLI"},
    {'5', "LSSLLSSSSI"}, {'6', "SSLLLSSSSI"}, {'7', "SSSLSSLSLI"}, {'8', "LSSLSSLSSI"}, {'9', "SSLLSSLSSI"},
    {'A', "LSSSSLSSLI"}, {'B', "SSLSSLSSLI"}, {'C', "LSLSSLSSSI"}, {'D', "SSSSLLSSLI"}, {'E', "LSSSLLSSSI"},
    {'F', "SSLSLLSSSI"}, {'G', "SSSSSLLSLI"}, {'H', "LSSSSLLSSI"}, {'I', "SSLSSLLSSI"}, {'J', "SSSSLLLSSI"},
    {'K', "LSSSSSSLLI"}, {'L', "SSLSSSSLLI"}, {'M', "LSLSSSSLSI"}, {'N', "SSSSLSSLLI"}, {'O', "LSSSLSSLSI"},
    {'P', "SSLSLSSLSI"}, {'Q', "SSSSSSLLLI"}, {'R', "LSSSSSLLSI"}, {'S', "SSLSSSLLSI"}, {'T', "SSSSLSLLSI"},
    {'U', "LLSSSSSSLI"}, {'V', "SLLSSSSSLI"}, {'W', "LLLSSSSSSI"}, {'X', "SLSSLSSSLI"}, {'Y', "LLSSLSSSSI"},
    {'Z', "SLLSLSSSSI"}, {'-', "SLSSSSLSLI"}, {'.', "LLSSSSLSSI"}, {' ', "SLLSSSLSSI"}, {'$', "SLSLSLSSSI"},
    {'/', "SLSLSSSLSI"}, {'+', "SLSSSLSLSI"}, {'%', "SSSLSLSLSI"}, {'*', "SLSSLSLSSI"},
}};

constexpr gdi::ColorRef kBlack = gdi::Rgb(0, 0, 0);
constexpr gdi::ColorRef kWhite = gdi::Rgb(255, 255, 255);
constexpr gdi::ColorRef kRed = gdi::Rgb(255, 0, 0);
constexpr uint32_t kCentreTop = gdi::kTaCenter | gdi::kTaTop;  // 6
constexpr int32_t kCaptionGap = 3;  // pixels between the bars and the caption

std::optional<int32_t> Sum(int32_t a, int32_t b) {
    int32_t s = 0;
    if (__builtin_add_overflow(a, b, &s)) return std::nullopt;
    return s;
}

// The characters of the data: ASCII ones as they are, every other character
// (a UTF-8 sequence, or a stray byte) as one character outside the table.
template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (lead >= 0xC0) {
            const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            while (length < wanted && i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
                ++length;
            }
        }
        visit(lead < 0x80 ? static_cast<char32_t>(lead) : static_cast<char32_t>(0xFFFD), text.substr(i, length));
        i += length;
    }
}

// The pen and brush of each colour, made once per symbol and selected as
// needed; the ones found on the context go back at the end.
class Paint {
public:
    explicit Paint(gdi::DeviceContext& dc) : m_dc(dc) {
        Pair& white = Of(kWhite);
        m_kept.emplace(dc, std::initializer_list<gdi::Handle>{white.pen, white.brush},
                       gdi::ScopedSelection::Objects::Borrowed);
    }
    ~Paint() {
        m_kept.reset();  // the context's own pen and brush first, then ours can go
        for (const Pair& p : m_pairs) {
            if (p.pen) gdi::DeleteObject(p.pen);
            if (p.brush) gdi::DeleteObject(p.brush);
        }
    }
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    void Use(gdi::ColorRef color) {
        const Pair& p = Of(color);
        m_dc.SelectObject(p.pen);
        m_dc.SelectObject(p.brush);
    }

private:
    struct Pair {
        gdi::Handle pen, brush;
    };
    Pair& Of(gdi::ColorRef color) {
        Pair& p = color == kBlack ? m_pairs[0] : color == kWhite ? m_pairs[1] : m_pairs[2];
        if (!p.pen) {
            p.pen = gdi::CreatePen(gdi::kPenSolid, 1, color);
            p.brush = gdi::CreateSolidBrush(color);
        }
        return p;
    }

    gdi::DeviceContext& m_dc;
    std::array<Pair, 3> m_pairs{};
    std::optional<gdi::ScopedSelection> m_kept;  // what the context had before
};

// One element, or the red square of a character outside the table: its
// colour and horizontal extent (all share the bars' top and bottom).
struct Piece {
    gdi::ColorRef color;
    int32_t left;
    int32_t right;
};

// The most columns of a symbol drawn as one image; a longer one is drawn
// element by element.
constexpr int32_t kWidestImage = 32767;

// On a document (printer, PDF page): the whole symbol as one image, black
// bars on white, scaled without smoothing.
// It covers the pixels the elements would one by one, in one operation
// instead of two per element. A filled path of the bars would be as short,
// but a reader filling it paints every pixel a bar touches, so each bar
// grows by up to a pixel on both sides and narrow spaces close up (at 300
// pixels per inch they no longer scan); image pixels are sampled at their
// centres, so bars and spaces keep their widths at any resolution.
bool DrawAsOneImage(gdi::DeviceContext& dc, const std::vector<Piece>& pieces, int32_t left, int32_t top,
                    int32_t right, int32_t bottom) {
    const int64_t width = static_cast<int64_t>(right) - left;
    if (width <= 0) return false;
    // One column per step that every element is a whole number of: on the
    // PDF page (narrow 17 pixels, wide 34) a seventeenth of the pixels.
    int64_t step = 0;
    for (const Piece& piece : pieces) step = std::gcd(step, static_cast<int64_t>(piece.right) - piece.left);
    if (step <= 0 || width / step > kWidestImage) return false;
    std::vector<unsigned char> columns(static_cast<size_t>(width / step), 0);
    for (const Piece& piece : pieces) {
        if (piece.color != kBlack) continue;
        std::fill(columns.begin() + (piece.left - left) / step, columns.begin() + (piece.right - left) / step, 1);
    }
    return gdi::StretchCells(dc, columns.data(), static_cast<int>(columns.size()), 1, left, top, right, bottom);
}

}  // namespace

std::string Code39Refusal(std::string_view data) {
    std::string refusal;
    ForEachCharacter(data, [&](char32_t character, std::string_view written) {
        if (!refusal.empty()) return;
        if (character == '*') {
            refusal = "holds \"*\", the start and stop character: it is encoded, and the symbol no longer scans";
        } else if (Code39Pattern(character) == "error") {
            refusal = "holds \"" + std::string(written) +
                      "\", which Code 39 cannot hold: a red square stands in its place and the symbol does not scan";
        }
    });
    return refusal;
}

std::string Code39Pattern(char32_t character) {
    if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
    for (const TableEntry& entry : kTable) {
        if (static_cast<char32_t>(static_cast<unsigned char>(entry.character)) == character) return entry.pattern;
    }
    return "error";
}

ElementWidths Code39ElementWidths(int16_t resolution) {
    // Every element of a kind gets the same whole number of pixels, so a
    // scanner sees one narrow and one wide width at any resolution: a point
    // that falls on half a pixel would otherwise round to alternating widths,
    // and near 100 pixels per inch wide elements would come out only 1.5
    // times the narrow ones. At least one pixel, and wide at least twice narrow.
    const float unit = static_cast<float>(resolution) / 72.0f;
    const auto whole = [](float v) { return static_cast<int32_t>(std::nearbyint(v)); };
    const int32_t narrow = std::max<int32_t>(1, whole(unit));
    const int32_t wide = std::max<int32_t>(whole(2 * unit), 2 * narrow);
    return {narrow, wide, narrow};
}

int32_t DrawCode39(gdi::DeviceContext& dc, std::string_view data, int32_t& left, int32_t top, int32_t height,
                   int16_t resolution, bool printText) {
    int32_t errors = 0;
    const ElementWidths widths = Code39ElementWidths(resolution);

    // The bars leave room for the caption, which ends at the bottom of the height.
    const int32_t fontHeight = dc.GetCurrentFontDescription().height;
    int32_t barHeight = 0;
    int64_t h = static_cast<int64_t>(height) - fontHeight - kCaptionGap;
    if (h < std::numeric_limits<int32_t>::min() || h > std::numeric_limits<int32_t>::max()) {
        ++errors;
    } else {
        barHeight = static_cast<int32_t>(h);
    }

    const int32_t x0 = left;
    const int32_t y0 = top;
    const std::optional<int32_t> barBottom = Sum(y0, barHeight);
    // Where every element goes, in drawing order, before anything is drawn.
    std::vector<Piece> pieces;
    pieces.reserve(10 * (data.size() + 2));
    bool anyRed = false;
    int32_t x = left;
    {
        std::string encoded;
        encoded.reserve(data.size() + 2);
        encoded += '*';
        encoded += data;
        encoded += '*';
        gdi::ColorRef color = kWhite;
        ForEachCharacter(encoded, [&](char32_t character, std::string_view) {
            const std::string pattern = Code39Pattern(character);
            if (pattern == "error") {
                ++errors;
                const std::optional<int32_t> right = Sum(x, barHeight);
                if (!right || !barBottom) {
                    ++errors;
                    return;
                }
                pieces.push_back({kRed, x, *right});
                anyRed = true;
                return;
            }
            for (char letter : pattern) {
                color = color == kWhite ? kBlack : kWhite;
                const int32_t w = letter == 'L' ? widths.wide : letter == 'I' ? widths.gap : widths.narrow;
                const std::optional<int32_t> right = Sum(x, w);
                if (!right || !barBottom) {
                    ++errors;
                    continue;
                }
                pieces.push_back({color, x, *right});
                x = *right;
            }
        });
    }
    if (barBottom) {
        if (!(dc.IsDocument() && !anyRed && barHeight > 0 && DrawAsOneImage(dc, pieces, x0, y0, x, *barBottom))) {
            Paint paint(dc);
            for (const Piece& piece : pieces) {
                paint.Use(piece.color);
                dc.Rectangle(piece.left, y0, piece.right, *barBottom);
            }
        }
    }

    if (printText) {
        const double centre = std::nearbyint(x0 + (static_cast<double>(x) - x0) / 2);
        const int64_t captionTop = static_cast<int64_t>(y0) + barHeight + kCaptionGap;
        if (captionTop < std::numeric_limits<int32_t>::min() || captionTop > std::numeric_limits<int32_t>::max()) {
            ++errors;
        } else {
            x = static_cast<int32_t>(centre);
            const uint32_t savedAlign = dc.SetTextAlign(kCentreTop);
            dc.TextOut(x, static_cast<int32_t>(captionTop), data);
            dc.SetTextAlign(savedAlign);
        }
    }
    left = x;
    return errors;
}

}  // namespace tessera::mBarcode39
