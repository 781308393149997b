// The printer methods of the utility control: the print dialog, which the
// host shows, and the table of queue names for pages that build their own choice.

#include <algorithm>
#include <optional>

#include "platform/printing/print_dialog.h"
#include "platform/printing/printers.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace kvrutil {

std::string CKVRUtilCtrl::ShowPrinter() {
    std::optional<printing::PrintDialogChoice> choice = printing::ShowPrintDialog();
    if (!choice || choice->printerName.empty()) return "";
    m_numberOfCopies = choice->copies;
    return choice->printerName;
}

// The table is not cleared first: slots past this listing keep the names of
// an earlier, longer one. Queues beyond the table's 200 slots are left out
// of both the table and the count, so every counted slot can be read.
int16_t CKVRUtilCtrl::GetListOfPrinters() {
    const std::vector<printing::PrinterEntry> printers = printing::ListPrinters();
    const size_t count = std::min(printers.size(), kPrinterSlots);
    for (size_t i = 0; i < count; ++i) m_printerNames[i] = printers[i].name;
    return static_cast<int16_t>(count);
}

}  // namespace kvrutil
