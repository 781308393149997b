// tessera: the command-line host of the page control.
//
//   tessera render SOURCE [--page N | --pages RANGES] [--screen-dpi D] --output FILE.png
//   tessera pages SOURCE
//   tessera pdf SOURCE --output FILE.pdf [--pages RANGES] [--paper NAME] [--title T] [--author A] [--open]
//   tessera print SOURCE [-d Q] [-n N] [-t TITLE] [-P RANGES] [-o OPTION]... [--dialog]
//   tessera printers [--long]
//   tessera check SOURCE [--json]
//   tessera script [--object PROGID] [FILE]
//   tessera modems
//
// Exit status: 0 success, 1 a call failed, 2 usage error or a bad TESSERA_*
// setting, 130/143 stopped by SIGINT/SIGTERM.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "hosts/bridge/bridge_commands.h"
#include "hosts/cli/check_command.h"
#include "hosts/cli/command_error.h"
#include "hosts/cli/help_text.h"
#include "hosts/cli/interruption.h"
#include "hosts/cli/modems_command.h"
#include "hosts/cli/page_control.h"
#include "hosts/cli/pdf_command.h"
#include "hosts/cli/print_command.h"
#include "hosts/cli/render_command.h"
#include "hosts/cli/report_source.h"
#include "hosts/cli/script_runner.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/automation/self_registration.h"
#include "platform/files/regular_file.h"
#include "platform/files/temp_folder.h"
#include "platform/forms/message_box.h"
#include "platform/settings/settings.h"

namespace {

namespace fs = std::filesystem;

using cli::kExitFailed;
using cli::kExitUsage;
// Host scripts are short; a larger file is refused rather than read whole.
constexpr int64_t kMostScriptBytes = int64_t{64} << 20;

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
    // A bad TESSERA_* value stops the run before anything else happens.
    try {
        settings::Current();
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        return kExitUsage;
    }
    for (const std::string& warning : settings::UnknownVariableWarnings()) {
        std::cerr << "tessera: warning: " << warning << '\n';
    }

    CLI::App app{"tessera: show, print and convert Tessera reports", "tessera"};
    app.require_subcommand(1);
    app.footer(cli::HelpFooter());
    app.set_version_flag("--version", cli::VersionText());
    std::string registryFile;
    app.add_option("--registry", registryFile, "class registry file (default: TESSERA_REGISTRY, the build tree's, or ~/.local/share/tessera/registry)");

    std::string source;
    cli::RenderCommand renderCommand(app);

    CLI::App* pages = app.add_subcommand("pages", "print the number of pages of a report");
    pages->add_option("SOURCE", source, "report file, http/https URL, or - for standard input")->required();
    cli::PictureBase pagesBase;
    pagesBase.AddTo(*pages);

    std::string progId = tessera::kTesseraCtrlProgId;
    std::string scriptFile;
    CLI::App* script = app.add_subcommand("script", "run a host script (one call per line) against one object");
    script->add_option("--object", progId, "ProgID of the object to create")->capture_default_str();
    script->add_option("FILE", scriptFile, "script file (default: standard input)");
    // The lines a script hands the page control may name pictures in DIR.
    cli::PictureBase scriptBase;
    scriptBase.AddTo(*script);

    CLI::App* modems = cli::AddModemsCommand(app);
    cli::PrintCommands printCommands(app);
    cli::PdfCommand pdfCommand(app);
    bridge::BridgeCommands bridgeCommands(app);
    cli::CheckCommand checkCommand(app);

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
    std::string usage;
    try {
        // The flag is read with the checks of the variable it stands for.
        if (renderCommand.ScreenDpi()) settings::Set("TESSERA_SCREEN_DPI", *renderCommand.ScreenDpi(), "--screen-dpi");
        if (renderCommand.Chosen()) usage = renderCommand.UsageProblem();
        if (pdfCommand.Chosen()) usage = pdfCommand.UsageProblem();
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        return kExitUsage;
    }
    if (!usage.empty()) {
        std::cerr << usage << '\n';
        return kExitUsage;
    }
    forms::SetMessageBoxHandler(PrintBox);
    cli::WatchForInterruption();

    int status = 0;
    std::string failedSource;
    tessera::TesseraCtrl* ctrl = nullptr;
    std::shared_ptr<automation::Dispatch> control;  // outlives a failure, which may name its line
    try {
        if (renderCommand.Chosen()) {
            status = renderCommand.Run();
        } else if (*pages) {
            failedSource = source;
            control = cli::NewPageControl();
            ctrl = &cli::PageControl(*control);
            cli::LoadSource(*ctrl, source, pagesBase);
            std::cout << ctrl->NumberOfPages() << '\n';
        } else if (printCommands.Chosen()) {
            status = printCommands.Run();
        } else if (*script) {
            std::istringstream file;
            if (!scriptFile.empty()) file.str(cli::ReadNamedFile(scriptFile, kMostScriptBytes));
            std::shared_ptr<automation::Dispatch> object = automation::CreateObject(progId);
            if (scriptBase.Given()) {
                if (progId != tessera::kTesseraCtrlProgId) {
                    throw cli::CommandError("--base: only the page control reads pictures", kExitUsage);
                }
                cli::PageControl(*object).SetReportFolder(scriptBase.FolderFor("-"));
            }
            const std::string name = scriptFile.empty() ? "(standard input)" : scriptFile;
            bool passed = cli::RunScript(*object, scriptFile.empty() ? std::cin : file, std::cout, std::cerr, name);
            status = passed ? 0 : kExitFailed;
        } else if (*modems) {
            cli::RunModems(std::cout);
        } else if (pdfCommand.Chosen()) {
            status = pdfCommand.Run();
        } else if (bridgeCommands.Chosen()) {
            status = bridgeCommands.Run();
        } else if (checkCommand.Chosen()) {
            status = checkCommand.Run();
        }
    } catch (const cli::CommandError& e) {
        status = Fail(e.what(), e.Status());
    } catch (const automation::AutomationError& e) {
        status = Fail(cli::DescribeFailure(failedSource, ctrl, e));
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
