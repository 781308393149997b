#include "hosts/cli/many_sources.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "hosts/cli/command_error.h"
#include "hosts/cli/report_source.h"
#include "hosts/cli/terminal_progress.h"
#include "platform/automation/automation_error.h"

namespace cli {

int RunEachSource(const std::vector<std::string>& sources, const std::function<int(size_t)>& one, RunCount words) {
    std::optional<TerminalProgress> terminal;
    if (::isatty(STDERR_FILENO) == 1) terminal.emplace(stderr, "documents");
    int64_t failed = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        // What a source says starts on a line of its own.
        if (terminal) terminal->Clear();
        int status = 0;
        try {
            status = one(i);
        } catch (const CommandError& e) {
            std::cout.flush();
            std::cerr << "tessera: " << e.what() << '\n';
            status = e.Status();
        } catch (const automation::AutomationError& e) {
            std::cout.flush();
            std::cerr << "tessera: " << DescribeFailure(sources[i], nullptr, e) << '\n';
            status = kExitFailed;
        }
        if (status != 0) ++failed;
        if (terminal) {
            terminal->Show(forms::ProgressReport{static_cast<int64_t>(i) + 1, 0, static_cast<int64_t>(sources.size()), ""});
        }
    }
    if (terminal) terminal->Finish();
    std::cout.flush();
    const auto all = static_cast<int64_t>(sources.size());
    std::cerr << (words.failedAreDone ? all : all - failed) << ' ' << words.done << ", " << failed << ' '
              << words.failed << '\n';
    return failed > 0 ? kExitFailed : 0;
}

}  // namespace cli
