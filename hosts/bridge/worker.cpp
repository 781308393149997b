#include "hosts/bridge/worker.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hosts/bridge/page_message.h"
#include "hosts/bridge/worker_session.h"
#include "platform/forms/message_box.h"
#include "platform/forms/progress.h"
#include "platform/printing/print_dialog.h"
#include "platform/settings/settings.h"

namespace bridge {
namespace {

using nlohmann::json;

constexpr int32_t kMostCopies = 9999;

std::optional<printing::PrintDialogChoice> AskPrintDialog(WorkerSession& session) {
    const json list = PrinterList();
    const std::vector<std::string> names = list["printers"];
    const auto timeout = std::chrono::seconds(settings::Current().bridgeBoxTimeoutSeconds);
    std::optional<json> answer =
        session.Ask(json{{"event", "printdialog"}, {"printers", list["printers"]}, {"default", list["default"]}}, timeout);
    if (!answer) return std::nullopt;
    // Any cancel but false cancels; a page's mistyped answer must not throw.
    if (const auto cancel = answer->find("cancel"); cancel != answer->end() && *cancel != false) return std::nullopt;
    const auto printer = answer->find("printer");
    const auto copies = answer->find("copies");
    // Only a queue the dialog offered, and a sane number of copies; anything
    // else counts as cancelled.
    if (printer == answer->end() || !printer->is_string()) return std::nullopt;
    if (std::find(names.begin(), names.end(), printer->get<std::string>()) == names.end()) return std::nullopt;
    printing::PrintDialogChoice choice;
    choice.printerName = printer->get<std::string>();
    if (copies != answer->end()) {
        if (!copies->is_number_integer() || copies->get<int64_t>() < 1 || copies->get<int64_t>() > kMostCopies) {
            return std::nullopt;
        }
        choice.copies = copies->get<int32_t>();
    }
    return choice;
}

}  // namespace

int RunWorker(int fd) {
    RelayChannel channel(fd);
    WorkerSession session(channel);
    // A page's PDF goes to the page; the desktop opens it only when the user asked for that.
    if (settings::Current().bridgeOpenPdf == 0) settings::Mutable().openCommand.clear();

    forms::ScopedMessageBoxHandler boxes([&session](const std::string& text, const std::string& title) {
        const auto timeout = std::chrono::seconds(settings::Current().bridgeBoxTimeoutSeconds);
        // No answer in time counts as OK, the box's only button.
        session.Ask(json{{"event", "messagebox"}, {"text", text}, {"title", title}}, timeout);
    });
    std::string lastText;
    forms::ScopedProgressHandler progress([&session, &lastText](const forms::ProgressReport& report) {
        if (report.text != lastText || report.value == report.maximum) {
            lastText = report.text;
            session.SendEvent(json{{"event", "progress"},
                                   {"value", report.value},
                                   {"min", report.minimum},
                                   {"max", report.maximum},
                                   {"text", report.text}});
        }
        session.CheckConnection();
    });
    printing::ScopedPrintDialogHandler dialog([&session] { return AskPrintDialog(session); });

    session.SendEvent(json{{"event", "hello"}, {"protocol", kProtocolVersion}, {"pid", ::getpid()}});
    session.Serve();

    RemoveOwnFolder();
    return 0;
}

}  // namespace bridge
