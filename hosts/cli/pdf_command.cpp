#include "hosts/cli/pdf_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "hosts/cli/page_control.h"
#include "hosts/cli/terminal_progress.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress.h"
#include "platform/shell/open_document.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 1;

// Copies from to a temporary name beside to and renames it into place, so
// that to is either the whole file or untouched.
bool CopyIntoPlace(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    fs::path folder = to.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + to.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int out = ::mkstemp(name.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            written += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // A document the user keeps: readable as any new file of theirs would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(out, 0666 & ~mask) == 0;
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    if (ok) ok = ::rename(name.data(), to.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

}  // namespace

PdfCommand::PdfCommand(CLI::App& app) {
    m_command = app.add_subcommand("pdf", "make the whole report into one PDF file, attachments merged in");
    m_command->add_option("SOURCE", m_source, "report file, or http/https URL")->required();
    m_command->add_option("--output,-o", m_output, "PDF file to write")->required();
    m_command->add_flag("--open", m_open, "open the PDF file with the desktop's default application");
}

int PdfCommand::Run() {
    bool errorShown = false;
    forms::ScopedMessageBoxHandler boxes([&](const std::string& text, const std::string& title) {
        if (title == "Error") errorShown = true;
        std::cerr << '[' << title << "] " << text << '\n' << std::flush;
    });
    std::optional<TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr);
    forms::ScopedProgressHandler progress([&](const forms::ProgressReport& report) {
        if (terminal) terminal->Show(report);
    });

    std::shared_ptr<automation::Dispatch> object = automation::CreateObject(tessera::kTesseraCtrlProgId);
    auto* control = dynamic_cast<tessera::TesseraCtrl*>(object.get());
    if (control == nullptr) throw automation::AutomationError::NotSupported();
    // Nothing opens the work file: the copy is what the user gets.
    control->SetIsFission(1);
    LoadSource(*object, m_source);
    // A "ToPDF" report was already made while loading.
    if (!control->LoadedAsPDF()) control->MakePDF();
    if (terminal) terminal->Finish();

    const std::string main = control->GetPDFMain();
    std::error_code ec;
    if (main.empty() || !fs::is_regular_file(main, ec)) {
        std::cerr << "tessera pdf: the report made no PDF file\n";
        return kExitFailed;
    }
    if (!CopyIntoPlace(main, m_output)) {
        std::cerr << "tessera pdf: cannot write " << m_output << '\n';
        return kExitFailed;
    }
    if (m_open) shell::OpenDocument(fs::absolute(m_output, ec).string());
    return errorShown ? kExitFailed : 0;
}

}  // namespace cli
