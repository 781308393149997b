#include "components/pdf417/anx417.h"

#include <cstdint>

#include "platform/automation/automation_error.h"
#include "platform/codepage/ansi_code_page.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/device_context_handles.h"

namespace anx417 {
namespace {

using automation::Arguments;
using automation::AutomationError;
using automation::Variant;

}  // namespace

Anx417::Anx417() { BuildDispatchTable(); }

void Anx417::BuildDispatchTable() {
    auto property = [this](automation::DispId id, const char* name, auto get, auto put) {
        m_dispatch.Add(id, name, 0, automation::kNoFlags, [this, get](Arguments) { return Variant((this->*get)()); })
            .Add(id, name, 1, automation::kNoFlags, [this, put](Arguments a) {
                (this->*put)(a[0].ToInt16());
                return Variant();
            });
    };
    property(kColumns, "Columns", &Anx417::GetColumns, &Anx417::SetColumns);
    property(kErrorLevel, "ErrorLevel", &Anx417::GetErrorLevel, &Anx417::SetErrorLevel);
    property(kRows, "Rows", &Anx417::GetRows, &Anx417::SetRows);
    property(kTruncated, "Truncated", &Anx417::GetTruncated, &Anx417::SetTruncated);
    m_dispatch.Add(kData, "Data", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetData()); })
        .Add(kData, "Data", 1, automation::kNoFlags,
             [this](Arguments a) {
                 SetData(a[0].ToString());
                 return Variant();
             })
        .Add(kDraw, "Draw", 5, automation::kNoFlags,
             [this](Arguments a) {
                 return Variant(Draw(static_cast<uint32_t>(a[0].ToInt32()), a[1].ToInt32(), a[2].ToInt32(),
                                     a[3].ToInt32(), a[4].ToInt32()));
             })
        .Add(kCapacity, "Capacity", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetCapacity()); });
}

// A value is checked on its own, as the encoder would read it, before it is kept.
void Anx417::SetOption(int16_t Pdf417Options::*option, int16_t value) {
    // The value kept is one the encoder took: a report that puts the same
    // parameters for every symbol does not run the encoder to check them.
    if (m_options.*option == value) return;
    Pdf417Options probe;
    probe.*option = value;
    Pdf417Symbol::CheckOptions(probe);
    m_options.*option = value;
}

void Anx417::SetColumns(int16_t columns) { SetOption(&Pdf417Options::columns, columns); }
void Anx417::SetErrorLevel(int16_t level) { SetOption(&Pdf417Options::errorLevel, level); }
void Anx417::SetRows(int16_t rows) { SetOption(&Pdf417Options::rows, rows); }

void Anx417::SetTruncated(int16_t truncated) {
    if (truncated != 0 && truncated != 1) throw AutomationError(5, "Truncated is 1 (compact PDF417) or 0 (standard)");
    m_options.truncated = truncated == 1;
}

std::string Anx417::GetData() const { return codepage::DecodeAnsi(m_bytes); }

void Anx417::SetData(const std::string& data) {
    // Checked before converting, so a huge string costs nothing more.
    if (data.size() > 4 * Pdf417Symbol::kMaxDataBytes) {
        throw AutomationError(5, "Data too long for a PDF417 symbol");
    }
    std::string bytes = codepage::EncodeAnsi(data);
    if (codepage::DecodeAnsi(bytes) != data) {
        throw AutomationError(5, "Data holds a character the ANSI code page lacks");
    }
    if (bytes.size() > Pdf417Symbol::kMaxDataBytes) throw AutomationError(5, "Data too long for a PDF417 symbol");
    m_bytes = std::move(bytes);
}

int32_t Anx417::Draw(uint32_t deviceContext, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    gdi::DeviceContext* dc = gdi::DeviceContextFromHandle(deviceContext);
    if (dc == nullptr) throw AutomationError(5, "No device context has this handle");
    return DrawOn(*dc, left, top, right, bottom);
}

int32_t Anx417::DrawOn(gdi::DeviceContext& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const Pdf417Symbol symbol = Pdf417Symbol::Encode(m_bytes, m_options);
    m_capacity = symbol.ByteCapacity();
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    if (width <= 0 || height <= 0) return 0;

    // One grid operation: whole pixels on the screen, and on a document
    // (printer, PDF page) one unsmoothed image of its modules instead of a
    // figure per run of dark modules.
    symbol.DrawOn(dc, left, top, right, bottom);
    return 0;
}

std::shared_ptr<automation::Dispatch> CreateAnx417() { return std::make_shared<Anx417>(); }

}  // namespace anx417
