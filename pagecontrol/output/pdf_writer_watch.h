#pragma once
// The PDF writer as the page control calls it: every call goes on to the
// writer, and the calls that add to the open document are counted. A PDF
// run judges whether a part or a page holds anything by that count, so the
// judgement follows what was sent to the writer, whichever command sent it.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace tessera {

// Whether a writer operation adds to the open document: it draws on the
// current page, lends the page for drawing (GetPageDC), or ends the page
// (NewPage). Opening and closing a document, choosing the font and colour
// of later text, and asking for the temporary folder add nothing. An
// operation not named here adds, so a new one can never lose a page.
bool AddsToDocument(automation::DispId operation);

class PdfWriterWatch final : public automation::Dispatch {
public:
    // writer: the control's own pointer to its writer, read at every call.
    explicit PdfWriterWatch(const std::shared_ptr<automation::Dispatch>& writer) : m_writer(writer) {}

    automation::DispId GetIdOfName(std::string_view name) const override { return m_writer->GetIdOfName(name); }
    automation::Variant Invoke(automation::DispId id, automation::Arguments args) override;

    // How many calls so far have added to a document; only differences count.
    uint64_t Additions() const { return m_additions; }

private:
    const std::shared_ptr<automation::Dispatch>& m_writer;
    uint64_t m_additions = 0;
};

}  // namespace tessera
