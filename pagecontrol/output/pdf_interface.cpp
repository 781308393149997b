// The PDF methods' entries in the page control's dispatch table.

#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/host/tessera_ctrl_interface.h"

namespace tessera {

// These entries go into the same m_dispatch as DeclareInterface's, under identifiers from
// tessera_ctrl_interface.h; methods with no result return an empty Variant.
void TesseraCtrl::DeclarePdfInterface() {
    using automation::Arguments;
    using automation::Variant;
    m_dispatch.Add(kDispGetHasAdobeAcrobat, "GetHasAdobeAcrobat", 0, automation::kNoFlags,
                   [this](Arguments) { return Variant(GetHasAdobeAcrobat()); });
    m_dispatch.Add(kDispGetPDFMain, "GetPDFMain", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetPDFMain()); });
    // MakePDF carries kMakesPdf, as GetURLData does, since a PDF report loaded by URL is made into
    // a PDF at once.
    m_dispatch.Add(kDispMakePDF, "MakePDF", 0, automation::kMakesPdf, [this](Arguments) {
        MakePDF();
        return Variant();
    });
    // MakePDF itself sets these progress bounds, 0 to the number of chosen pages.
    m_dispatch.Add(kDispSetMaxValue, "SetMaxValue", 1, automation::kNoFlags, [this](Arguments a) {
        SetMaxValue(a[0].ToInt32());
        return Variant();
    });
    m_dispatch.Add(kDispSetMinValue, "SetMinValue", 1, automation::kNoFlags, [this](Arguments a) {
        SetMinValue(a[0].ToInt32());
        return Variant();
    });
    m_dispatch.Add(kDispSetCurrentValue, "SetCurrentValue", 1, automation::kNoFlags, [this](Arguments a) {
        SetCurrentValue(a[0].ToInt32());
        return Variant();
    });
    // Both arguments are local paths, but MergePDFs returns without doing anything unless each
    // lies directly inside the PDF work folder.
    m_dispatch.Add(kDispMergePDFs, "MergePDFs", 2, automation::kTakesLocalPaths | automation::kMakesPdf, [this](Arguments a) {
        std::string dest = a[0].ToString();
        std::string src = a[1].ToString();
        MergePDFs(dest, src);
        return Variant();
    });
}

}  // namespace tessera
