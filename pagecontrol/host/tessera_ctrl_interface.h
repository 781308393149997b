#pragma once
// The dispatch identifiers of the page control's public interface, fixed by
// the methods' order in it. Every method keeps its number even while its
// entry in the table is still to come.

#include "platform/automation/dispatch.h"

namespace tessera {

enum TesseraCtrlDispId : automation::DispId {
    kDispNextPage = 1,
    kDispPrevPage = 2,
    kDispGetURLData = 3,
    kDispGetHasAdobeAcrobat = 4,
    kDispGetPDFMain = 5,
    kDispMakePDF = 6,
    kDispSetMaxValue = 7,
    kDispSetMinValue = 8,
    kDispSetCurrentValue = 9,
    kDispMergePDFs = 10,
    kDispGetControlVersion = 11,
    kDispPrintPages = 12,
    kDispDrawPage = 13,
    kDispSetNumberOfCommands = 14,
    kDispAddPrintCommand = 15,
    kDispReIndexLines = 16,
    kDispSetHttpUserAgent = 17,
    kDispSetIsFission = 18,
    kDispSetDebug = 19,
    kDispGetCompletedPrinting = 20,
    // Added after the original twenty: the HTTP status of the report's
    // download (0 when it did not come from a URL).
    kDispGetHttpStatus = 21,
};

}  // namespace tessera
