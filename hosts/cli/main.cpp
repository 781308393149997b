// tessera: the command-line host of the page control.
//
//   tessera render SOURCE [--page N] [--screen-dpi D] --output FILE.png
//   tessera pages SOURCE
//   tessera script [--object PROGID] [FILE]
//   tessera modems
//   tessera print SOURCE [--printer Q] [--copies N]
//   tessera printers
//   tessera pdf SOURCE --output FILE.pdf [--open]
//
// Exit status: 0 success, 1 a call failed, 2 usage error or a bad TESSERA_* setting.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "hosts/bridge/bridge_commands.h"
#include "hosts/cli/modems_command.h"
#include "hosts/cli/page_control.h"
#include "hosts/cli/print_command.h"
#include "hosts/cli/pdf_command.h"
#include "hosts/cli/script_runner.h"
#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/automation/self_registration.h"
#include "platform/files/regular_file.h"
#include "platform/forms/message_box.h"
#include "platform/registry/registry.h"
#include "platform/settings/settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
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

std::shared_ptr<automation::Dispatch> NewPageControl() { return automation::CreateObject(tessera::kTesseraCtrlProgId); }

int Fail(const automation::AutomationError& e) {
    std::cerr << "Error " << e.Number() << ": " << e.Description() << '\n';
    if (e.Number() == automation::AutomationError::CantCreateObject().Number()) {
        std::cerr << "tessera: " << automation::RegistrationHint() << '\n';
    }
    return kExitFailed;
}

// Message boxes have no screen here: they are printed where the output goes.
void PrintBox(const std::string& text, const std::string& title) {
    std::cout << '[' << title << "] " << text << '\n' << std::flush;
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

    CLI::App app{"tessera: show, print and convert Tessera reports"};
    app.require_subcommand(1);
    std::string registryFile;
    app.add_option("--registry", registryFile, "class registry file (default: TESSERA_REGISTRY, the build tree's, or ~/.local/share/tessera/registry)");

    std::string source;
    int page = 1;
    std::optional<std::string> screenDpi;
    std::string output;
    CLI::App* render = app.add_subcommand("render", "draw one page as the screen shows it and write it as PNG");
    render->add_option("SOURCE", source, "report file, or http/https URL")->required();
    render->add_option("--page", page, "page number, from 1")->check(CLI::Range(1, 32767));
    render->add_option("--screen-dpi", screenDpi, "screen pixels per inch (default 96, as TESSERA_SCREEN_DPI)");
    render->add_option("--output,-o", output, "PNG file to write")->required();

    CLI::App* pages = app.add_subcommand("pages", "print the number of pages of a report");
    pages->add_option("SOURCE", source, "report file, or http/https URL")->required();

    std::string progId = tessera::kTesseraCtrlProgId;
    std::string scriptFile;
    CLI::App* script = app.add_subcommand("script", "run a host script (one call per line) against one object");
    script->add_option("--object", progId, "ProgID of the object to create")->capture_default_str();
    script->add_option("FILE", scriptFile, "script file (default: standard input)");

    CLI::App* modems = cli::AddModemsCommand(app);
    cli::PrintCommands printCommands(app);
    cli::PdfCommand pdfCommand(app);
    bridge::BridgeCommands bridgeCommands(app);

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
    try {
        // The flag is read with the checks of the variable it stands for.
        if (screenDpi) settings::Set("TESSERA_SCREEN_DPI", *screenDpi, "--screen-dpi");
    } catch (const settings::SettingError& e) {
        std::cerr << e.Description() << '\n';
        return kExitUsage;
    }
    forms::SetMessageBoxHandler(PrintBox);

    int status = 0;
    try {
        if (*render) {
            std::shared_ptr<automation::Dispatch> control = NewPageControl();
            cli::LoadSource(*control, source);
            control->InvokeByName("DrawPage", {automation::Variant(static_cast<int16_t>(page))});
            cli::SaveScreen(*control, output);
        } else if (*pages) {
            std::shared_ptr<automation::Dispatch> control = NewPageControl();
            cli::LoadSource(*control, source);
            std::cout << cli::NumberOfPages(*control) << '\n';
        } else if (printCommands.Chosen()) {
            status = printCommands.Run();
        } else if (*script) {
            std::istringstream file;
            if (!scriptFile.empty()) file.str(files::ReadRegularFile(scriptFile, kMostScriptBytes));
            std::shared_ptr<automation::Dispatch> object = automation::CreateObject(progId);
            bool passed = cli::RunScript(*object, scriptFile.empty() ? std::cin : file, std::cout);
            status = passed ? 0 : kExitFailed;
        } else if (*modems) {
            cli::RunModems(std::cout);
        } else if (pdfCommand.Chosen()) {
            status = pdfCommand.Run();
        } else if (bridgeCommands.Chosen()) {
            status = bridgeCommands.Run();
        }
    } catch (const automation::AutomationError& e) {
        status = Fail(e);
    } catch (const std::bad_alloc&) {
        status = Fail(automation::AutomationError::OutOfMemory());
    } catch (const std::exception& e) {
        status = Fail(automation::AutomationError(51, std::string("Internal error: ") + e.what()));
    }
    std::cout.flush();
    return status;
}
