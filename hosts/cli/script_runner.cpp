#include "hosts/cli/script_runner.h"

#include <cctype>
#include <istream>
#include <new>
#include <ostream>
#include <string>

#include "hosts/cli/page_control.h"
#include "hosts/cli/script_line.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/forms/message_queue.h"

namespace cli {
namespace {

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

void PrintResult(const std::string& method, const automation::Variant& result, std::ostream& out) {
    if (result.IsEmpty()) return;
    out << method << " = ";
    if (result.GetType() == automation::Variant::Type::Object) {
        out << "(object)";
    } else {
        out << result.ToString();
    }
    out << '\n';
}

// A failed call in the words every host uses; a failure at a report line
// names it after the script's own line. The failure travels with the error:
// a line the script host refuses itself never reached the object.
std::string ExplainCall(const automation::AutomationError& error) {
    const tessera::ReportFailure failure = tessera::FailureOfCall(error);
    if (failure.line < 0) return tessera::ExplainFailure(failure);
    return "report line " + std::to_string(static_cast<int64_t>(failure.line) + 1) + ": " +
           tessera::ExplainFailure(failure);
}

// The host's own commands; false when `line` is none of them.
bool RunHostCommand(automation::Dispatch& object, ScriptLine& line) {
    if (SameName(line.method, "SaveScreen")) {
        if (line.args.size() != 1) throw automation::AutomationError::WrongArgumentCount();
        SaveScreen(object, line.args[0].ToString());
        return true;
    }
    if (SameName(line.method, "Pump")) {
        if (!line.args.empty()) throw automation::AutomationError::WrongArgumentCount();
        forms::PumpPending();
        return true;
    }
    return false;
}

}  // namespace

bool RunScript(automation::Dispatch& object, std::istream& script, std::ostream& out, std::ostream& err,
               const std::string& scriptName) {
    bool allPassed = true;
    std::string text;
    int64_t lineNumber = 0;
    while (std::getline(script, text)) {
        ++lineNumber;
        ScriptLine line = ParseScriptLine(text);
        if (line.kind == ScriptLine::Kind::Skip) continue;
        std::string failure;
        try {
            if (line.kind == ScriptLine::Kind::SyntaxError) throw automation::AutomationError(2, "Syntax error");
            if (!RunHostCommand(object, line)) PrintResult(line.method, object.InvokeByName(line.method, line.args), out);
        } catch (const automation::AutomationError& e) {
            failure = ExplainCall(e);
        } catch (const std::bad_alloc&) {
            failure = "Error 7: Out of memory";
        } catch (const std::exception& e) {
            failure = std::string("Error 51: Internal error (") + e.what() + ")";
        }
        out.flush();
        if (!failure.empty()) {
            // Results stay on standard output; failures name the script's line.
            err << "tessera: " << scriptName << ':' << lineNumber << ": "
                << (line.method.empty() ? std::string() : line.method + ": ") << failure << '\n';
            err.flush();
            allPassed = false;
        }
    }
    return allPassed;
}

}  // namespace cli
