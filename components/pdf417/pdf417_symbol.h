#pragma once
// One PDF417 symbol (ISO/IEC 15438) encoded by zint from bytes, as a matrix
// of modules, with the numbers its capacity is counted from.

#include <cstdint>
#include <string_view>
#include <vector>

namespace gdi {
class DeviceContext;
}

namespace anx417 {

struct Pdf417Options {
    int16_t columns = 0;      // data columns: 0 = the encoder's choice, else 1 to 30
    int16_t errorLevel = -1;  // error-correction level 0 to 8; -1 = the encoder's choice
    int16_t rows = 0;         // rows: 0 = the encoder's choice, else 3 to 90
    bool truncated = false;   // compact (truncated) PDF417: no right row indicator, one-module stop
};

class Pdf417Symbol {
public:
    // The largest data a symbol can hold: 2,710 digits.
    static constexpr size_t kMaxDataBytes = 2710;

    // Encodes bytes as they are (byte, text and numeric compaction as the
    // encoder sees fit, no ECI). Options out of range, data that does not fit
    // the columns and rows asked for, and empty data fail with 5 and the
    // encoder's own text.
    static Pdf417Symbol Encode(std::string_view bytes, const Pdf417Options& options);
    // Fails with 5 and the encoder's own text when the encoder rejects the
    // options for a one-digit symbol: values out of their ranges.
    static void CheckOptions(const Pdf417Options& options);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }        // data columns
    int ErrorLevel() const { return m_errorLevel; }  // the level in use, 0 to 8
    int WidthModules() const { return m_width; }
    bool Dark(int row, int module) const { return m_modules[static_cast<size_t>(row) * m_width + module] != 0; }
    // Draws the modules stretched over the rectangle (see
    // gdi::StretchCells in platform/gdi/cell_grid.h), black on white.
    void DrawOn(gdi::DeviceContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    // How many data bytes a symbol of these rows, columns and level holds in
    // byte compaction: the codewords left after the error correction, the
    // length descriptor and the byte-mode latch, at six bytes per five
    // codewords and one byte per codeword for the rest.
    int32_t ByteCapacity() const;

private:
    int m_rows = 0;
    int m_columns = 0;
    int m_errorLevel = 0;
    int m_width = 0;
    std::vector<unsigned char> m_modules;
};

}  // namespace anx417
