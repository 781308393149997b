/*
 * Implements the pdf subcommand. It registers options, checks usage and output names, and for each
 * source loads the report into the run's shared control, optionally limits the pages, makes the
 * PDF and publishes the finished file under the requested output name. While one PDF is made,
 * scoped handlers live only for the duration of MakeOne: one sends message boxes to standard
 * error, the other sends progress to a terminal bar. The exit status depends on whether an error
 * box appeared, whether the file was written, and whether it could be opened.
 */
#include "hosts/cli/pdf_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "hosts/common/command_error.h"
#include "hosts/common/finished_pdf.h"
#include "hosts/cli/many_sources.h"
#include "hosts/cli/output_pattern.h"
#include "hosts/cli/output_file.h"
#include "hosts/cli/page_control.h"
#include "hosts/common/page_ranges.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/terminal_progress.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress.h"
#include "platform/settings/settings.h"
#include "platform/shell/open_document.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

}  // namespace

CLI::App& PdfCommand::AddTo(CLI::App& app) {
    CLI::App* command = app.add_subcommand("pdf", "make the whole report into one PDF file, attachments merged in");
    m_sources.AddTo(*command);
    command->add_option("--output,-o", m_output,
                        "PDF file to write, - for standard output; with many sources a pattern: %s the source's "
                        "name, %n its ordinal (%04n padded)")
        ->required();
    command->add_option("--pages", m_pages, "only these pages, such as 1-3,7")->check(CheckPageRanges);
    command->add_option("--paper", m_paper,
                        "the PDF's sheet: " + settings::PaperNames() +
                            ", WIDTHxHEIGHTin or mm, or auto (default letter, as TESSERA_PDF_PAPER)");
    command->add_option("--title", m_title, "the document's title (default: the source's name)");
    command->add_option("--author", m_author, "the document's author");
    m_base.AddTo(*command);
    command->add_flag("--open", m_open, "open the PDF file with the desktop's default application");
    return *command;
}

std::vector<std::string> PdfCommand::Synopsis() const {
    return {"tessera pdf " + std::string(SourceList::kSynopsis) +
            " --output FILE.pdf [--pages RANGES] [--paper NAME] [--title T] [--author A] [--base DIR] [--open]"};
}

std::vector<std::string> PdfCommand::Examples() const {
    return {"gen | tessera pdf - --paper a4 --title Invoice --output invoice.pdf",
            "tessera pdf report.txt --pages 1-3 --output first.pdf --open",
            "find reports -name '*.txt' | tessera pdf --sources - --output out/%s.pdf"};
}

void PdfCommand::CheckUsage() {
    // This is checked first because standard output has no path that an opener could be given.
    if (m_open && m_output == "-") {
        throw CommandError("--open: standard output cannot be opened; name a file with --output", kExitUsage);
    }
    // The flag is read with the checks of the variable it stands for.
    if (m_paper) settings::Set("TESSERA_PDF_PAPER", *m_paper, "--paper");
    m_sources.Resolve(m_base);
    if (!m_sources.Many()) return;
    // Checked only after Resolve, because Many() reflects the resolved source list.
    if (m_open) throw CommandError("--open: opens one PDF; not with many sources", kExitUsage);
    // CheckOutputs receives the pattern and the whole source list before any PDF is made.
    CheckOutputs(m_output, m_sources, false);
}

int PdfCommand::Run() {
    // Only a single-source run asks for page progress; with many sources, each output name comes
    // from the pattern, the source and its index i.
    if (!m_sources.Many()) return MakeOne(m_sources.Source(0), m_output, true);
    return RunEachSource(m_sources, [&](size_t i, const std::string& source) {
        return MakeOne(source, OutputFor(m_output, source, i, false), false);
    }, kMadeCount);
}

int PdfCommand::MakeOne(const std::string& source, const std::string& output, bool pageProgress) {
    tessera::TesseraCtrl* control = &m_control.Next();

    bool errorShown = false;
    // The failure count at the start is the baseline, so failures recorded before this source are
    // not told again.
    int64_t failuresTold = control->FailureCount();
    forms::ScopedMessageBoxHandler boxes([&](const std::string& text, const std::string& title) {
        // The box of a failure the run has just recorded (a line that
        // fails, an attachment skipped) is told as every command tells one.
        if (control->FailureCount() != failuresTold) {
            // The baseline moves first so each newly recorded failure is told once; errorShown
            // later turns the exit status to failed.
            failuresTold = control->FailureCount();
            errorShown = true;
            const std::string told = tessera::ExplainFailureAt(SourceName(source), control->LastFailure());
            // With many sources, the message names the source so lines from different reports can
            // be told apart.
            std::cerr << "tessera: " << (m_sources.Many() ? NamingSource(source, told) : told) << '\n' << std::flush;
            return;
        }
        // Any other box is printed with its title in brackets and does not change the exit status.
        std::cerr << '[' << title << "] " << text << '\n' << std::flush;
    });
    std::optional<TerminalProgress> terminal;
    // The bar appears only for a single-source PDF, and only when standard error is a terminal.
    if (pageProgress && ::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr);
    forms::ScopedProgressHandler progress([&](const forms::ProgressReport& report) {
        if (terminal) terminal->Show(report);
    });

    // Nothing opens the work file: the copy is what the user gets.
    control->SetIsFission(1);
    // The same title is given to the control here and to FinishPdf later.
    const std::string title = m_title.value_or(SourceTitle(source));
    control->SetDocumentInfo(title, m_author);
    try {
        LoadSource(*control, source, m_base);
        if (m_pages) {
            // Ranges are resolved after loading, against this source's own page count, so the same
            // --pages is checked anew for each source.
            control->SetPageSelection(
                ResolvePageRanges(*ParsePageRanges(*m_pages), control->NumberOfPages(), SourceName(source)));
        }
        control->MakePDF();
    } catch (const automation::AutomationError& e) {
        // Failure discards the control, so the next source of a run gets a new one.
        throw m_control.Failure(source, e);
    }
    if (terminal) terminal->Finish();

    const FinishedPdf finished = FinishPdf(*control, title, m_author);
    // An empty file means no PDF was produced; if an error box already told why, the run exits as
    // failed without a second message.
    if (finished.file.empty()) {
        if (errorShown) return kExitFailed;
        throw CommandError(SourceName(source) + ": " + finished.problem);
    }
    PublishOutput(finished.file, output);
    std::error_code ec;
    // The error_code overload of fs::absolute does not throw, and the opener receives an absolute
    // path.
    if (m_open && !shell::OpenDocument(fs::absolute(output, ec).string())) {
        std::cerr << "tessera: warning: " << output << " was written, but the opener \""
                  << settings::Current().openCommand << "\" cannot be started\n";
        // The PDF stays written; only the exit status reports that the opener could not be
        // started.
        return kExitFailed;
    }
    return errorShown ? kExitFailed : 0;
}

}  // namespace cli
