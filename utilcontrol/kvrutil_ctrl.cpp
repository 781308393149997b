/*
 * Builds the utility control's dispatch table, which maps each id and name to an argument count,
 * flags and a lambda that converts the positional arguments and calls the member. It also keeps a
 * process-wide count of live controls and holds the control alive across each Invoke.
 */
#include "utilcontrol/kvrutil_ctrl.h"

#include <atomic>

#include "platform/automation/automation_error.h"

namespace kvrutil {
namespace {

// Raised by each constructor and lowered by each destructor; atomic so that counts from several
// threads stay exact.
std::atomic<long> g_liveObjects{0};

}  // namespace

CKVRUtilCtrl::CKVRUtilCtrl() {
    ++g_liveObjects;
    using automation::Arguments;
    using automation::Variant;
    // Each lambda captures this. The two file downloads carry kTakesLocalPaths, and
    // DownloadURLToCheckedFile answers with an empty Variant.
    m_dispatch
        .Add(kDispDownloadURLAsString, "DownloadURLAsString", 2, automation::kNoFlags,
             [this](Arguments a) { return Variant(DownloadURLAsString(a[0].ToString(), a[1].ToString())); })
        .Add(kDispShowPrinter, "ShowPrinter", 0, automation::kNoFlags, [this](Arguments) { return Variant(ShowPrinter()); })
        .Add(kDispGetNumberOfCopies, "GetNumberOfCopies", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetNumberOfCopies()); })
        .Add(kDispGetListOfPrinters, "GetListOfPrinters", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetListOfPrinters()); })
        .Add(kDispGetPrinterNameByIndex, "GetPrinterNameByIndex", 1, automation::kNoFlags,
             [this](Arguments a) { return Variant(GetPrinterNameByIndex(a[0].ToInt16())); })
        .Add(kDispFindOpenModem, "FindOpenModem", 0, automation::kNoFlags, [this](Arguments) { return Variant(FindOpenModem()); })
        .Add(kDispDownloadURLToFile, "DownloadURLToFile", 3, automation::kTakesLocalPaths,
             [this](Arguments a) {
                 return Variant(DownloadURLToFile(a[0].ToString(), a[1].ToString(), a[2].ToString()));
             })
        .Add(kDispGetHttpStatus, "GetHttpStatus", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetHttpStatus()); })
        .Add(kDispDownloadURLToCheckedFile, "DownloadURLToCheckedFile", 4, automation::kTakesLocalPaths, [this](Arguments a) {
            DownloadURLToCheckedFile(a[0].ToString(), a[1].ToString(), a[2].ToString(), a[3].ToString());
            return Variant();
        })
        .Add(kDispDownloadReportText, "DownloadReportText", 2, automation::kNoFlags,
             [this](Arguments a) { return Variant(DownloadReportText(a[0].ToString(), a[1].ToString())); });
}

CKVRUtilCtrl::~CKVRUtilCtrl() { --g_liveObjects; }

long CKVRUtilCtrl::LiveObjects() { return g_liveObjects.load(); }

automation::Variant CKVRUtilCtrl::Invoke(automation::DispId id, automation::Arguments args) {
    // When a shared_ptr owns the control, this reference keeps it alive until the call returns,
    // even if a message run during a download releases the last outside owner. For an object not
    // owned that way, the lock is empty and nothing is held.
    std::shared_ptr<CKVRUtilCtrl> keepAlive = weak_from_this().lock();
    return DispatchObject::Invoke(id, args);
}

// The stored count wraps modulo 2^16 on the way out: 70000 becomes 4464.
int16_t CKVRUtilCtrl::GetNumberOfCopies() const {
    // Kept in 32 bits, handed out as 16.
    return static_cast<int16_t>(m_numberOfCopies);
}

std::string CKVRUtilCtrl::GetPrinterNameByIndex(int16_t index) const {
    // Valid indices run from 0 to kPrinterSlots - 1; the tests show 199 as the last.
    if (index < 0 || static_cast<size_t>(index) >= kPrinterSlots) throw automation::AutomationError::SubscriptOutOfRange();
    return m_printerNames[static_cast<size_t>(index)];
}

}  // namespace kvrutil
