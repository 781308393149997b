#pragma once
// The PDF417 barcode control (ProgID "ANX417Lib.Anx417"): an in-process
// server that callers reach late bound, by dispatch identifier. Put the
// symbol's parameters and data, then draw it into a rectangle of a device
// context, where it fills the rectangle: whole pixels on an image, one
// unsmoothed image of its modules on a document (sharp at any resolution);
// the capacity then describes the symbol drawn last.
//
//   id  name        kind                 meaning
//    2  Columns     property (16-bit)    data columns: 0 = chosen by the encoder, else 1 to 30
//    3  ErrorLevel  property (16-bit)    error-correction level 0 to 8 (2^(level+1) codewords);
//                                        -1 = chosen by the encoder
//    4  Rows        property (16-bit)    rows: 0 = chosen by the encoder, else 3 to 90
//    7  Data        property (string)    the data, encoded as the bytes of the ANSI code page
//                                        setting, without an ECI
//   10  Truncated   property (16-bit)    1 = compact (truncated) PDF417, 0 = standard
//   26  Draw        method               (device context handle, left, top, right, bottom):
//                                        draws the symbol filling that rectangle; returns 0
//   29  Capacity    property, read only  data bytes the symbol drawn last could hold at its rows,
//                                        columns and error-correction level (byte compaction:
//                                        the codewords left after the error correction, the
//                                        length descriptor and the byte-mode latch, six bytes per
//                                        five codewords and one per codeword for the rest);
//                                        0 before the first drawing
//
// Every failure is automation error 5: a value out of its range (with the
// encoder's own text), a character the code page lacks, data longer than
// any symbol holds, and, at drawing, data that is empty or does not fit the
// columns and rows asked for (the encoder's own text) or a handle that names
// no live device context.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/pdf417/pdf417_symbol.h"
#include "platform/automation/dispatch.h"

namespace gdi {
class DeviceContext;
}

namespace anx417 {

inline constexpr const char* kProgId = "ANX417Lib.Anx417";
inline constexpr const char* kClassId = "{3E8B5D47-1A6C-4F29-B0D3-8C7E2A915F64}";

class Anx417 : public automation::DispatchObject {
public:
    enum DispatchId : automation::DispId {
        kColumns = 2,
        kErrorLevel = 3,
        kRows = 4,
        kData = 7,
        kTruncated = 10,
        kDraw = 26,
        kCapacity = 29,
    };

    Anx417();

    int16_t GetColumns() const { return m_options.columns; }
    void SetColumns(int16_t columns);
    int16_t GetErrorLevel() const { return m_options.errorLevel; }
    void SetErrorLevel(int16_t level);
    int16_t GetRows() const { return m_options.rows; }
    void SetRows(int16_t rows);
    int16_t GetTruncated() const { return m_options.truncated ? 1 : 0; }
    void SetTruncated(int16_t truncated);
    // The data as UTF-8; kept as the code page's bytes.
    std::string GetData() const;
    void SetData(const std::string& data);

    // Draws into the rectangle of the context a handle names (see
    // gdi::HandleOfDeviceContext). An empty or inverted rectangle draws nothing.
    int32_t Draw(uint32_t deviceContext, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The same on a context at hand.
    int32_t DrawOn(gdi::DeviceContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t GetCapacity() const { return m_capacity; }

private:
    void SetOption(int16_t Pdf417Options::*option, int16_t value);
    void BuildDispatchTable();

    Pdf417Options m_options;
    std::string m_bytes;  // the data in the code page
    int32_t m_capacity = 0;
};

std::shared_ptr<automation::Dispatch> CreateAnx417();

}  // namespace anx417
