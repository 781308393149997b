// tessera: the command-line host of the page control. The subcommands are
// listed below, each in the one shape of hosts/cli/subcommand.h; `tessera
// --help` shows every synopsis, `tessera SUBCOMMAND --help` one.
//
// Exit status: 0 success, 1 a call failed, 2 usage error or a bad TESSERA_*
// setting, 130/143 stopped by SIGINT/SIGTERM.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "hosts/cli/check_command.h"
#include "hosts/common/command_error.h"
#include "hosts/cli/help_text.h"
#include "hosts/cli/interruption.h"
#include "hosts/cli/modems_command.h"
#include "hosts/cli/pdf_command.h"
#include "hosts/cli/pages_command.h"
#include "hosts/cli/print_command.h"
#include "hosts/cli/printers_command.h"
#include "hosts/cli/render_command.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/script_command.h"
#include "hosts/cli/subcommand.h"
#include "hosts/cli/web_host_command.h"
#include "hosts/cli/worker_pool.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/self_registration.h"
#include "platform/files/temp_folder.h"
#include "platform/forms/message_box.h"
#include "platform/settings/settings.h"

namespace {

namespace fs = std::filesystem;

using cli::kExitFailed;
using cli::kExitUsage;

// Without a registry named by flag or environment, a tessera run from a
// build tree (bin/tessera) uses the registry the build wrote next to bin/,
// so nothing needs installing; an installed one uses the user's registry.
void ChooseRegistry(const std::string& flag) {
    if (!flag.empty()) {
        settings::Mutable().registryFile = flag;
        return;
    }
    if (!settings::Current().registryFile.empty()) return;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    fs::path buildTree = self.parent_path().parent_path() / "registry.tsv";
    if (fs::is_regular_file(buildTree, ec)) settings::Mutable().registryFile = buildTree;
}

int Fail(const std::string& message, int status = kExitFailed) {
    std::cout.flush();
    std::cerr << "tessera: " << message << '\n';
    return status;
}

int Fail(const automation::AutomationError& e) {
    return Fail("Error " + std::to_string(e.Number()) + ": " + e.Description());
}

// Message boxes have no screen here: they go to standard error, beside the
// other messages, so that standard output holds only results.
void PrintBox(const std::string& text, const std::string& title) {
    std::cerr << '[' << title << "] " << text << '\n' << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    cli::KeepCommandLine(argc, argv);
    // A bad TESSERA_* value stops the run before anything else happens.
    try {
        settings::Current();
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        return kExitUsage;
    }
    // A --jobs worker's run has warned already.
    if (std::find(argv + 1, argv + argc, std::string_view(cli::kWorkerOption)) == argv + argc) {
        for (const std::string& warning : settings::UnknownVariableWarnings()) {
            std::cerr << "tessera: warning: " << warning << '\n';
        }
    }

    CLI::App app{"tessera: show, print and convert Tessera reports", "tessera"};
    app.require_subcommand(1);
    app.set_version_flag("--version", cli::VersionText());
    std::string registryFile;
    app.add_option("--registry", registryFile, "class registry file (default: TESSERA_REGISTRY, the build tree's, or ~/.local/share/tessera/registry)");

    cli::SubcommandList subcommands;
    subcommands.Add(app, std::make_unique<cli::RenderCommand>());
    subcommands.Add(app, std::make_unique<cli::PagesCommand>());
    subcommands.Add(app, std::make_unique<cli::PdfCommand>());
    subcommands.Add(app, std::make_unique<cli::PrintCommand>());
    subcommands.Add(app, std::make_unique<cli::PrintersCommand>());
    subcommands.Add(app, std::make_unique<cli::CheckCommand>());
    subcommands.Add(app, std::make_unique<cli::ScriptCommand>());
    subcommands.Add(app, std::make_unique<cli::ModemsCommand>());
    for (std::unique_ptr<cli::Subcommand>& command : cli::WebHostCommand::Both()) {
        subcommands.Add(app, std::move(command));
    }
    // After the subcommands, which would take it as their own.
    app.footer(cli::HelpFooter(subcommands.Synopsis(), subcommands.Examples()));

    if (argc < 2) {
        std::cerr << app.help();
        return kExitUsage;
    }
    // A word that is not a subcommand is named, not taken as an argument.
    if (argv[1][0] != '-') {
        bool known = false;
        for (const CLI::App* sub : app.get_subcommands({})) known = known || sub->get_name() == argv[1];
        if (!known) {
            std::cerr << "tessera: unknown command '" << argv[1] << "'\nTry 'tessera --help' for more information.\n";
            return kExitUsage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }

    ChooseRegistry(registryFile);
    // An installed tessera registers its classes in the user's own registry;
    // one that fails to is told how when a class cannot be created.
    automation::RegisterShippedServers();
    cli::Subcommand& chosen = *subcommands.Chosen();
    std::optional<int> refused;
    try {
        chosen.CheckUsage();
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        refused = kExitUsage;
    } catch (const cli::CommandError& e) {
        refused = Fail(e.what(), e.Status());
    } catch (const automation::AutomationError& e) {
        refused = Fail(e);
    }
    if (refused) {
        // Checking the usage may have written the run's list of sources.
        files::RemoveProcessTempFolder();
        return *refused;
    }
    forms::SetMessageBoxHandler(PrintBox);
    cli::WatchForInterruption();

    int status = 0;
    try {
        status = chosen.Run();
    } catch (const cli::CommandError& e) {
        status = Fail(e.what(), e.Status());
    } catch (const automation::AutomationError& e) {
        status = Fail(cli::DescribeFailure("", nullptr, e));
        // Which registry was read, and how to register in it.
        if (e.Number() == automation::AutomationError::CantCreateObject().Number()) {
            std::cerr << "tessera: " << automation::RegistrationHint() << '\n';
        }
    } catch (const std::bad_alloc&) {
        status = Fail(automation::AutomationError::OutOfMemory());
    } catch (const std::exception& e) {
        status = Fail(automation::AutomationError(51, std::string("Internal error: ") + e.what()));
    }
    std::cout.flush();
    // Nothing of the run stays in its temporary folder but a document handed to a reader.
    files::RemoveProcessTempFolder();
    return status;
}
