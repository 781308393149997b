#include "hosts/cli/pdf_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "hosts/cli/command_error.h"
#include "hosts/cli/finished_pdf.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/page_control.h"
#include "hosts/cli/page_ranges.h"
#include "hosts/cli/report_source.h"
#include "hosts/cli/terminal_progress.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/temp_folder.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress.h"
#include "platform/settings/settings.h"
#include "platform/shell/open_document.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

}  // namespace

PdfCommand::PdfCommand(CLI::App& app) {
    m_command = app.add_subcommand("pdf", "make the whole report into one PDF file, attachments merged in");
    m_command->add_option("SOURCE", m_source, "report file, http/https URL, or - for standard input")->required();
    m_command->add_option("--output,-o", m_output, "PDF file to write, - for standard output")->required();
    m_command->add_option("--pages", m_pages, "only these pages, such as 1-3,7")->check(CheckPageRanges);
    m_command->add_option("--paper", m_paper,
                          "the PDF's sheet: " + settings::PaperNames() +
                              ", WIDTHxHEIGHTin or mm, or auto (default letter, as TESSERA_PDF_PAPER)");
    m_command->add_option("--title", m_title, "the document's title (default: the source's name)");
    m_command->add_option("--author", m_author, "the document's author");
    m_base.AddTo(*m_command);
    m_command->add_flag("--open", m_open, "open the PDF file with the desktop's default application");
}

std::string PdfCommand::UsageProblem() const {
    if (m_open && m_output == "-") return "--open: standard output cannot be opened; name a file with --output";
    if (m_paper) {
        try {
            // The flag is read with the checks of the variable it stands for.
            settings::Set("TESSERA_PDF_PAPER", *m_paper, "--paper");
        } catch (const settings::SettingError& e) {
            return e.Description();
        }
    }
    return "";
}

int PdfCommand::Run() {
    std::shared_ptr<automation::Dispatch> object = NewPageControl();
    tessera::TesseraCtrl* control = &PageControl(*object);

    bool errorShown = false;
    int64_t failuresTold = control->FailureCount();
    forms::ScopedMessageBoxHandler boxes([&](const std::string& text, const std::string& title) {
        // The box of a failure the run has just recorded (a line that
        // fails, an attachment skipped) is told as every command tells one.
        if (control->FailureCount() != failuresTold) {
            failuresTold = control->FailureCount();
            errorShown = true;
            std::cerr << "tessera: " << tessera::ExplainFailureAt(SourceName(m_source), control->LastFailure()) << '\n'
                      << std::flush;
            return;
        }
        std::cerr << '[' << title << "] " << text << '\n' << std::flush;
    });
    std::optional<TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr);
    forms::ScopedProgressHandler progress([&](const forms::ProgressReport& report) {
        if (terminal) terminal->Show(report);
    });

    // Nothing opens the work file: the copy is what the user gets.
    control->SetIsFission(1);
    const std::string title = m_title.value_or(SourceTitle(m_source));
    control->SetDocumentInfo(title, m_author);
    try {
        LoadSource(*control, m_source, m_base);
        if (m_pages) {
            control->SetPageSelection(
                ResolvePageRanges(*ParsePageRanges(*m_pages), control->NumberOfPages(), SourceName(m_source)));
        }
        control->MakePDF();
    } catch (const automation::AutomationError& e) {
        throw CommandError(DescribeFailure(m_source, control, e));
    }
    if (terminal) terminal->Finish();

    const fs::path described = files::ProcessTempFolder() / "described.pdf";
    const FinishedPdf finished = FinishPdf(*control, described, title, m_author);
    if (finished.file.empty()) {
        if (errorShown) return kExitFailed;
        throw CommandError(SourceName(m_source) + ": " + finished.problem);
    }
    PublishOutput(finished.file, m_output);
    std::error_code ec;
    fs::remove(described, ec);
    if (m_open && !shell::OpenDocument(fs::absolute(m_output, ec).string())) {
        std::cerr << "tessera: warning: " << m_output << " was written, but the opener \""
                  << settings::Current().openCommand << "\" cannot be started\n";
        return kExitFailed;
    }
    return errorShown ? kExitFailed : 0;
}

}  // namespace cli
