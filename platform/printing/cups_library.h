#pragma once
// libcups, opened when printing first asks the scheduler (see
// platform/loader): every function printing calls, by its own name.

#include <cups/cups.h>

namespace printing {

#define TESSERA_CUPS_FUNCTIONS(X)                                                                              \
    X(cupsAddIntegerOption) X(cupsAddOption) X(cupsCancelDestJob) X(cupsCancelJob2) X(cupsCopyDestInfo)        \
    X(cupsCreateDestJob) X(cupsDoRequest) X(cupsEncryption) X(cupsEnumDests) X(cupsFindDestDefault)            \
    X(cupsFinishDestDocument) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsFreeOptions)                          \
    X(cupsGetDestMediaDefault) X(cupsGetDests2) X(cupsGetNamedDest) X(cupsGetOption) X(cupsLastError)          \
    X(cupsLastErrorString) X(cupsParseOptions) X(cupsServer) X(cupsSetServer) X(cupsStartDestDocument)         \
    X(cupsWriteRequestData) X(httpClose) X(httpConnect2) X(httpError) X(httpSetTimeout) X(ippDelete)           \
    X(ippGetInteger) X(ippGetResolution) X(ippGetString) X(ippGetValueTag) X(ippNewRequest) X(ippPort)          \
    X(pwgMediaForLegacy) X(pwgMediaForPPD) X(pwgMediaForPWG)

struct CupsLibrary {
#define TESSERA_CUPS_MEMBER(name) decltype(&::name) name;
    TESSERA_CUPS_FUNCTIONS(TESSERA_CUPS_MEMBER)
#undef TESSERA_CUPS_MEMBER
};

// Loaded at the first call, then the same table; fails with error 48 when
// libcups cannot be loaded.
const CupsLibrary& Cups();

}  // namespace printing
