/*
 * Implements the print subcommand. It loads one source into a new page control, applies the page
 * selection and the job's name and options, then asks the control to print. A scoped handler
 * answers the control's print dialog, either from the flags and the default queue or, with
 * --dialog, by prompting on the terminal through standard error and standard input. Afterwards it
 * prints the job's request id on success; otherwise it names the cause: a cancel, the control's
 * recorded failure, or a general failure.
 */
#include "hosts/cli/print_command.h"

#include <unistd.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <vector>

#include "hosts/common/command_error.h"
#include "hosts/cli/page_control.h"
#include "hosts/common/page_ranges.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/terminal_progress.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/forms/progress.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/print_error.h"
#include "platform/printing/print_jobs.h"
#include "platform/printing/printers.h"
#include "platform/printing/scheduler.h"

namespace cli {
namespace {

// The same upper bound limits both --copies and the copies typed into the terminal dialog.
constexpr int kMostCopies = 32767;

// One answer line; empty at end of input.
std::string Ask(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    // End of input reads as an empty answer, and every caller treats an empty answer as cancel.
    if (!std::getline(std::cin, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<int> ParseCount(const std::string& text, int highest) {
    int value = 0;
    // from_chars takes no leading blanks or plus sign, and the whole text must be consumed: "3x"
    // fails, and "0" fails the lower bound of 1.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > highest) return std::nullopt;
    return value;
}

// The terminal dialog: the queues numbered, default first; a number or a name.
std::optional<printing::PrintDialogChoice> TerminalDialog() {
    const std::vector<printing::PrinterEntry> printers = printing::ListPrintersDefaultFirst();
    if (printers.empty()) {
        std::cerr << "No printers.\n";
        return std::nullopt;
    }
    for (size_t i = 0; i < printers.size(); ++i) {
        std::cerr << "  " << i + 1 << ") " << printers[i].name << (printers[i].isDefault ? "  (default)" : "") << '\n';
    }
    const std::string which = Ask("Printer (number or name, empty cancels): ");
    if (which.empty()) return std::nullopt;
    printing::PrintDialogChoice choice;
    // A number within the list picks that entry, with 1 being the first (the default). Any other
    // text, including an out-of-range number such as "5" with three printers, is taken as a queue
    // name.
    if (auto n = ParseCount(which, static_cast<int>(printers.size()))) {
        choice.printerName = printers[static_cast<size_t>(*n - 1)].name;
    } else {
        choice.printerName = which;
    }
    const std::string copies = Ask("Copies (empty cancels): ");
    // As with the printer question, an empty answer cancels rather than meaning one copy.
    if (copies.empty()) return std::nullopt;
    auto n = ParseCount(copies, kMostCopies);
    if (!n) {
        std::cerr << "Not a number of copies: " << copies << '\n';
        return std::nullopt;
    }
    choice.copies = *n;
    return choice;
}

}  // namespace

CLI::App& PrintCommand::AddTo(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("print", "print a report, as lp prints a file: on the default queue, without asking");
    command->add_option("SOURCE", m_source, "report file, http/https URL, or - for standard input")->required();
    command->add_option("--printer,-d", m_printer, "queue to print on (default: the default queue)");
    command->add_option("--copies,-n", m_copies, "number of copies (default 1)")->check(CLI::Range(1, kMostCopies));
    command->add_option("--title,-t", m_title, "the job's name (default: the source's file name)");
    command->add_option("--pages,-P", m_pages, "only these pages, such as 1-3,7")->check(CheckPageRanges);
    command->add_option("--option,-o", m_options,
                        "a CUPS job option, as lp -o takes it: media=A4, sides=two-sided-long-edge, fit-to-page "
                        "(repeatable)");
    m_base.AddTo(*command);
    command->add_flag("--dialog", m_dialog, "choose the queue and copies in a dialog on the terminal");
    return *command;
}

std::vector<std::string> PrintCommand::Synopsis() const {
    return {"tessera print SOURCE [-d QUEUE] [-n COPIES] [-t TITLE] [-P RANGES] [-o OPTION]... [--base DIR] [--dialog]"};
}

std::vector<std::string> PrintCommand::Examples() const {
    return {"tessera print report.txt -d office -n 2 -P 1-3,7 -o media=A4 -o sides=two-sided-long-edge",
            "tessera print https://example.com/report.txt --dialog"};
}

// Called for the checks it makes on the source and --base; its result is not used.
void PrintCommand::CheckUsage() { m_base.FolderFor(m_source); }

int PrintCommand::Run() {
    // One source is printed, so a control is made directly rather than through a RunControl, and
    // it lives until Run returns.
    std::shared_ptr<automation::Dispatch> object = NewPageControl();
    tessera::TesseraCtrl* control = &PageControl(*object);
    try {
        LoadSource(*control, m_source, m_base);
    } catch (const automation::AutomationError& e) {
        // The failure is described directly, since this control is not used again.
        throw CommandError(DescribeFailure(m_source, control, e));
    }
    if (m_pages) {
        control->SetPageSelection(
            ResolvePageRanges(*ParsePageRanges(*m_pages), control->NumberOfPages(), SourceName(m_source)));
    }
    control->SetPrintJob(m_title.value_or(SourceTitle(m_source)), m_options);

    bool cancelled = false;
    // The handler must be installed before PrintPages, which is the only later call that can use
    // it, and it stays installed until Run returns.
    printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
        std::optional<printing::PrintDialogChoice> choice;
        if (m_dialog) {
            choice = TerminalDialog();
        } else {
            // Without --printer the default queue is used. An empty name means none was found, and
            // the recorded error says whether the scheduler itself could not be reached.
            std::string name = m_printer ? *m_printer : printing::DefaultPrinterName();
            if (!name.empty()) {
                choice = printing::PrintDialogChoice{name, m_copies.value_or(1)};
            } else if (printing::SchedulerUnreachable()) {
                printing::SetLastPrintError(printing::UnreachableScheduler());
            } else {
                printing::SetLastPrintError("there is no default printer; name one with --printer");
            }
        }
        // The outcome counts as cancelled only when no choice was made and no print error is
        // recorded; an error set above or in listing printers means failure instead.
        cancelled = !choice && printing::LastPrintError().empty();
        return choice;
    });
    std::optional<TerminalProgress> terminal;
    // Unlike pdf, print shows the bar whenever standard error is a terminal, since it always
    // serves one source.
    if (::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr);
    forms::ScopedProgressHandler progress([&](const forms::ProgressReport& report) {
        if (terminal) terminal->Show(report);
    });
    control->PrintPages();
    if (terminal) terminal->Finish();
    // A value of 1 counts as success; the request id line follows lp's wording.
    if (control->GetCompletedPrinting() == 1) {
        // When no handed-over job is known, success is still returned, just without the request id
        // line.
        if (auto job = printing::LastHandedOverJob()) {
            std::cout << "request id is " << job->queue << '-' << job->id << " (1 file(s))\n";
        }
        return 0;
    }

    if (cancelled) {
        std::cerr << "tessera: printing cancelled\n";
    } else if (control->LastFailure().Failed()) {
        std::cerr << "tessera: " << tessera::ExplainFailureAt(SourceName(m_source), control->LastFailure()) << '\n';
    } else {
        std::cerr << "tessera: printing failed\n";
    }
    return 1;
}

}  // namespace cli
