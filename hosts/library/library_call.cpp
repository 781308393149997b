#include "hosts/library/library_call.h"

#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/automation/self_registration.h"
#include "platform/files/temp_folder.h"

namespace library {
namespace {

std::mutex& CallLock() {
    static std::mutex lock;
    return lock;
}

thread_local bool t_inCall = false;

// The classes are found through a registry like any host's. A service
// account whose home folder cannot be written gets one in the library's
// private temporary folder, for this process only.
void RegisterOnce() {
    static bool done = false;
    if (done) return;
    // The private temporary folder goes with the process, as the command
    // line's goes at its end. Made first, so that this remover, made after
    // the folder's own bookkeeping, is destroyed before it.
    try {
        files::ProcessTempFolder();
    } catch (const automation::AutomationError&) {
        // Reported by the call that needs the folder.
    }
    struct TempFolderRemover {
        ~TempFolderRemover() { files::RemoveProcessTempFolder(); }
    };
    static TempFolderRemover remover;
    if (automation::RegisterShippedServers() == automation::SelfRegistration::kFailed) {
        settings::Mutable().registryFile = files::ProcessTempFolder() / "registry";
        automation::RegisterShippedServersHere();
    }
    done = true;
}

}  // namespace

bool InCall() { return t_inCall; }

LibraryCall::Entry::Entry() {
    if (t_inCall) {
        throw automation::AutomationError(
            5, "Invalid procedure call or argument: a writer callback called the library; "
               "gather the output and call again after the call returns");
    }
    m_lock = std::unique_lock(CallLock());
    t_inCall = true;
}

LibraryCall::Entry::~Entry() { t_inCall = false; }

LibraryCall::LibraryCall()
    // Nothing is shown: a failure reaches the caller from the control's record.
    : m_boxes([](const std::string&, const std::string&) {}),
      m_progress([](const forms::ProgressReport&) {}),
      m_dialog([this] { return m_dialogChoice; }) {
    RegisterOnce();
}

void LibraryCall::PutInForce(const settings::Settings& documentSettings) {
    if (!m_saved) m_saved = settings::Current();
    settings::Mutable() = documentSettings;
}

LibraryCall::~LibraryCall() {
    if (m_saved) settings::Mutable() = std::move(*m_saved);
}

}  // namespace library
