#include "hosts/library/library_call.h"

#include <utility>

#include "platform/automation/self_registration.h"
#include "platform/files/temp_folder.h"

namespace library {
namespace {

std::recursive_mutex& CallLock() {
    static std::recursive_mutex lock;
    return lock;
}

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

LibraryCall::LibraryCall(const settings::Settings* documentSettings)
    : m_lock(CallLock()),
      m_boxes([this](const std::string& text, const std::string& title) {
          if (title == "Error") m_errorBoxes.push_back(text);
      }),
      m_progress([](const forms::ProgressReport&) {}),
      m_dialog([this] { return m_dialogChoice; }) {
    RegisterOnce();
    if (documentSettings != nullptr) {
        m_saved = settings::Current();
        settings::Mutable() = *documentSettings;
    }
}

LibraryCall::~LibraryCall() {
    if (m_saved) settings::Mutable() = std::move(*m_saved);
}

}  // namespace library
