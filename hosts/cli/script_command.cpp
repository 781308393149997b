/*
 * Provides the "script" subcommand. It registers the command's options and refuses --base for any
 * object but the page control. It then reads the script file (or uses standard input), creates the
 * object named by --object, and passes it the script one line at a time through RunScript. The
 * exit status is 0 when every line passed and kExitFailed otherwise.
 */
#include "hosts/cli/script_command.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "hosts/common/command_error.h"
#include "hosts/cli/page_control.h"
#include "hosts/common/report_source.h"
#include "hosts/cli/script_runner.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/create_object.h"

namespace cli {
namespace {

// Host scripts are short; a larger file is refused rather than read whole.
constexpr int64_t kMostScriptBytes = int64_t{64} << 20;

}  // namespace

CLI::App& ScriptCommand::AddTo(CLI::App& app) {
    // The default is set before the option is registered, so capture_default_str shows the page
    // control's ProgID in help.
    m_progId = tessera::kTesseraCtrlProgId;
    CLI::App* command = app.add_subcommand("script", "run a host script (one call per line) against one object");
    command->add_option("--object", m_progId, "ProgID of the object to create")->capture_default_str();
    command->add_option("FILE", m_file, "script file (default: standard input)");
    m_base.AddTo(*command);
    return *command;
}

std::vector<std::string> ScriptCommand::Synopsis() const {
    return {"tessera script [--object PROGID] [--base DIR] [FILE]"};
}

std::vector<std::string> ScriptCommand::Examples() const {
    return {"tessera script commands.txt", "tessera script --base pictures run.script"};
}

void ScriptCommand::CheckUsage() {
    // Only the page control accepts a report folder, so --base combined with any other ProgID is a
    // usage error.
    if (m_base.Given() && m_progId != tessera::kTesseraCtrlProgId) {
        throw CommandError("--base: only the page control reads pictures", kExitUsage);
    }
}

int ScriptCommand::Run() {
    std::istringstream file;
    // The file is read, with a 64 MiB cap, before the object is created, so an unreadable or
    // oversized script fails before any object exists.
    if (!m_file.empty()) file.str(ReadNamedFile(m_file, kMostScriptBytes));
    std::shared_ptr<automation::Dispatch> object = automation::CreateObject(m_progId);
    if (m_base.Given()) PageControl(*object).SetReportFolder(m_base.FolderFor("-"));
    const std::string name = m_file.empty() ? "(standard input)" : m_file;
    const bool passed = RunScript(*object, m_file.empty() ? std::cin : file, std::cout, std::cerr, name);
    return passed ? 0 : kExitFailed;
}

}  // namespace cli
