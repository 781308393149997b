#pragma once
// The hidden transfer form: it carries the utility control `utilControl`,
// through which the page control downloads and asks for a printer. Every
// download makes its own form for the length of that call; printing uses the
// shared default instance, made on first use and unloaded at shut-down.

#include <memory>

#include "platform/automation/dispatch.h"

namespace tessera {

class frmTransferControl {
public:
    // The utility control's class name and the dispatch identifiers the
    // page control calls it by.
    static constexpr const char* kUtilClassName = "KVRUTILLib.KVRUtil";
    enum UtilDispId : automation::DispId {
        kDownloadURLAsString = 1,
        kShowPrinter = 2,
        kGetNumberOfCopies = 3,
        kDownloadURLToFile = 7,
        kGetHttpStatus = 8,
        kDownloadURLToCheckedFile = 9,
        kDownloadReportText = 10,
    };

    // Loads the form: creates utilControl by its class name. A utility
    // control that cannot be created fails with 429.
    frmTransferControl();
    frmTransferControl(const frmTransferControl&) = delete;
    frmTransferControl& operator=(const frmTransferControl&) = delete;

    // The shared default instance of this thread, loaded on first use. The
    // caller's reference keeps it alive even if it is unloaded meanwhile.
    static std::shared_ptr<frmTransferControl> Default();
    static bool IsDefaultLoaded();
    // Unloads the default instance with its utility control; the next
    // Default() loads a new one.
    static void UnloadDefault();

    // The utility control (never null after construction). The form's
    // second control, the platform's internet transfer control, is used by
    // nothing and not made.
    std::shared_ptr<automation::Dispatch> utilControl;
};

}  // namespace tessera
