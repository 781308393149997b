/*
 * Implements the pages subcommand. It registers its options, resolves the source list during the
 * usage check, then loads each source into the run's shared control and prints its page count. A
 * single source prints the bare count. With many sources, RunEachSource drives the loop and each
 * count is followed by the quoted source name.
 */
#include "hosts/cli/pages_command.h"

#include <iostream>
#include <memory>

#include "hosts/common/command_error.h"
#include "hosts/cli/many_sources.h"
#include "hosts/cli/page_control.h"
#include "hosts/common/report_source.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"

namespace cli {

CLI::App& PagesCommand::AddTo(CLI::App& app) {
    CLI::App* command = app.add_subcommand("pages", "print the number of pages of a report");
    m_sources.AddTo(*command);
    m_base.AddTo(*command);
    return *command;
}

std::vector<std::string> PagesCommand::Synopsis() const {
    return {"tessera pages " + std::string(SourceList::kSynopsis) + " [--base DIR]"};
}

std::vector<std::string> PagesCommand::Examples() const {
    return {"tessera pages https://example.com/report.txt", "tessera pages *.txt    (one \"COUNT SOURCE\" line each)"};
}

void PagesCommand::CheckUsage() {
    m_sources.Resolve(m_base);
}

int PagesCommand::Run() {
    if (!m_sources.Many()) {
        // One source prints only the number, with no name after it.
        std::cout << CountOne(m_sources.Source(0)) << '\n';
        return 0;
    }
    return RunEachSource(m_sources, [&](size_t, const std::string& source) {
        std::cout << CountOne(source) << ' ' << QuotedName(source) << '\n';
        return 0;
    }, kMadeCount);
}

int32_t PagesCommand::CountOne(const std::string& source) {
    // Next comes before loading: it makes the control or resets it, so state from an earlier
    // source does not carry over.
    tessera::TesseraCtrl* control = &m_control.Next();
    try {
        LoadSource(*control, source, m_base);
    } catch (const automation::AutomationError& e) {
        // Failure discards the control so the next source starts with a new one, and the returned
        // CommandError replaces the automation error.
        throw m_control.Failure(source, e);
    }
    return control->NumberOfPages();
}

}  // namespace cli
