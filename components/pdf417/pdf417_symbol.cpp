#include "components/pdf417/pdf417_symbol.h"

#include <zint.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/gdi/cell_grid.h"

namespace anx417 {
namespace {

using automation::AutomationError;

// Modules outside the data columns: start, left and right row indicators and
// stop are 17, 17, 17 and 18 wide; the compact form keeps start, left
// indicator and a one-module stop.
constexpr int kStandardOverhead = 69;
constexpr int kTruncatedOverhead = 35;
constexpr int kModulesPerCodeword = 17;
constexpr int kHighestLevel = 8;

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Runs the encoder; warnings (such as columns it had to widen) count as failures.
Symbol Run(std::string_view bytes, const Pdf417Options& o, int errorLevel, int columns, int rows, std::string& error) {
    Symbol s(ZBarcode_Create());
    if (!s) throw AutomationError::OutOfMemory();
    s->symbology = o.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
    s->option_1 = errorLevel;
    s->option_2 = columns;
    s->option_3 = rows;
    s->input_mode = DATA_MODE;
    s->warn_level = WARN_FAIL_ALL;
    const int status =
        ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (status != 0) {
        error = s->errtxt;
        return nullptr;
    }
    return s;
}

bool SameModules(const zint_symbol& a, const zint_symbol& b) {
    if (a.rows != b.rows || a.width != b.width) return false;
    for (int r = 0; r < a.rows; ++r) {
        if (std::memcmp(a.encoded_data[r], b.encoded_data[r], sizeof a.encoded_data[r]) != 0) return false;
    }
    return true;
}

}  // namespace

void Pdf417Symbol::CheckOptions(const Pdf417Options& options) {
    std::string error;
    if (!Run("0", options, options.errorLevel, options.columns, options.rows, error)) {
        throw AutomationError(5, error);
    }
}

Pdf417Symbol Pdf417Symbol::Encode(std::string_view bytes, const Pdf417Options& options) {
    std::string error;
    Symbol s = Run(bytes, options, options.errorLevel, options.columns, options.rows, error);
    if (!s) throw AutomationError(5, error);

    Pdf417Symbol symbol;
    symbol.m_rows = s->rows;
    symbol.m_width = s->width;
    symbol.m_columns =
        (s->width - (options.truncated ? kTruncatedOverhead : kStandardOverhead)) / kModulesPerCodeword;
    symbol.m_modules.resize(static_cast<size_t>(s->rows) * s->width);
    for (int r = 0; r < s->rows; ++r) {
        for (int m = 0; m < s->width; ++m) {
            symbol.m_modules[static_cast<size_t>(r) * s->width + m] = (s->encoded_data[r][m >> 3] >> (m & 7)) & 1;
        }
    }

    symbol.m_errorLevel = options.errorLevel;
    if (symbol.m_errorLevel < 0) {
        // The encoder does not say which level it chose: it is the one that
        // gives the same symbol at the same size.
        symbol.m_errorLevel = 0;
        for (int level = kHighestLevel; level >= 0; --level) {
            std::string ignored;
            Symbol probe = Run(bytes, options, level, symbol.m_columns, symbol.m_rows, ignored);
            if (probe && SameModules(*s, *probe)) {
                symbol.m_errorLevel = level;
                break;
            }
        }
    }
    return symbol;
}

void Pdf417Symbol::DrawOn(gdi::DeviceContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    gdi::StretchCells(dc, m_modules.data(), m_width, m_rows, left, top, right, bottom);
}

int32_t Pdf417Symbol::ByteCapacity() const {
    const int32_t correction = 2 << m_errorLevel;
    const int32_t codewords = m_rows * m_columns - correction - 1 /* length */ - 1 /* byte latch */;
    if (codewords <= 0) return 0;
    return codewords / 5 * 6 + codewords % 5;
}

}  // namespace anx417
