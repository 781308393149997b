/*
 * Implements tessera check: each source is read as the page control reads it, checked by
 * CheckReport against the folder its pictures are resolved from, and its findings printed either
 * as compiler-style lines or as JSON. Run handles one source directly or hands many to
 * RunEachSource, wrapping their JSON objects in an array, while CheckOne writes the comma between
 * elements from the source's index. A source that cannot be read still yields a JSON element
 * naming its failure before the error goes on to the caller. JSON text is built by hand, with
 * JsonString quoting every string.
 */
#include "hosts/cli/check_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include "hosts/common/command_error.h"
#include "hosts/cli/many_sources.h"
#include "hosts/common/report_source.h"
#include "pagecontrol/check/report_check.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/gdi/text_encoding.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// JSON text is UTF-8: a byte that is not part of UTF-8 (a report's
// Windows-1252 text, a file name in another encoding) is read as
// Windows-1252, as drawing reads it.
std::string JsonString(const std::string& bytes) {
    std::string repaired;
    // text may point into repaired, so repaired has to live until the loop below has read it.
    const std::string_view text = gdi::ToValidUtf8(bytes, repaired);
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

CLI::App& CheckCommand::AddTo(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "check",
        "list what in a report would fail or silently do nothing, drawing nothing; reads the local pictures a report "
        "file names, but fetches no picture or attachment URL");
    m_sources.AddTo(*command);
    command->add_flag("--json", m_json, "print the findings as one JSON document (of many sources, an array)");
    command->add_flag("--strict", m_strict, "count warnings as errors: exit 1 on any finding");
    m_base.AddTo(*command);
    return *command;
}

std::vector<std::string> CheckCommand::Synopsis() const {
    return {"tessera check " + std::string(SourceList::kSynopsis) + " [--json] [--strict] [--base DIR]"};
}

std::vector<std::string> CheckCommand::Examples() const {
    return {"tessera check report.txt --json", "tessera check --strict reports/*.txt"};
}

void CheckCommand::CheckUsage() {
    m_sources.Resolve(m_base);
}

int CheckCommand::Run() {
    if (!m_sources.Many()) return CheckOne(m_sources.Source(0), std::nullopt);
    // Only the run outside a worker writes the brackets; a run inside a worker writes its elements
    // without them.
    if (m_json && !m_sources.InWorker()) std::cout << "[\n";
    const int status = RunEachSource(
        m_sources, [&](size_t i, const std::string& source) { return CheckOne(source, i); }, kCheckedCount);
    if (m_json && !m_sources.InWorker()) std::cout << "]\n";
    return status;
}

int CheckCommand::CheckOne(const std::string& source, std::optional<size_t> index) {
    // Of many sources, one JSON document each, those not read saying why.
    const bool element = m_json && index.has_value();
    // Element 0 opens the array and each later one is preceded by a comma, so the array never ends
    // in a trailing comma.
    if (element && *index > 0) std::cout << ",\n";
    // Read and split as the page control reads them; a report from a URL
    // with its HTTP status checked as render checks it.
    // Shared, as the control holds its reader: loading may run pumped messages.
    const auto report = std::make_shared<tessera::PageReader>();
    // JSON quotes a name itself.
    const std::string jsonName = source == "-" ? kStandardInputName : source;
    const fs::path folder = m_base.FolderFor(source);
    try {
        // The inner try turns an AutomationError into a CommandError, so the outer handler treats
        // both kinds of failure alike, writes the failed source's element and rethrows.
        try {
            if (internet::IsWebUrl(source)) {
                report->SetUrl(tessera::TesseraCtrl::WithControlVersion(source));
                report->GetURLData(tessera::TesseraCtrl::kDefaultUserAgent);
                RequireReportStatus(source, report->HttpStatus());
            } else {
                report->LoadText(ReadSourceText(source));
            }
        } catch (const automation::AutomationError& e) {
            throw CommandError(DescribeFailure(source, nullptr, e));
        }
    } catch (const CommandError& e) {
        if (element) std::cout << "{\"source\": " << JsonString(jsonName) << ", \"failure\": " << JsonString(e.what()) << "}\n";
        throw;
    }
    const tessera::CheckResult result = tessera::CheckReport(*report, folder);
    const std::string name = SourceName(source);
    if (m_json) {
        std::cout << "{\"source\": " << JsonString(jsonName) << ", \"errors\": " << result.errors
                  << ", \"warnings\": " << result.warnings << ", \"findings\": [";
        for (size_t i = 0; i < result.findings.size(); ++i) {
            const tessera::Finding& f = result.findings[i];
            std::cout << (i == 0 ? "\n  " : ",\n  ") << "{\"line\": " << f.line << ", \"severity\": \""
                      << (f.error ? "error" : "warning") << "\", \"message\": " << JsonString(f.message) << '}';
        }
        std::cout << (result.findings.empty() ? "]}\n" : "\n]}\n");
    } else {
        for (const tessera::Finding& f : result.findings) {
            std::cout << name << ':' << f.line << ": " << (f.error ? "error" : "warning") << ": " << f.message << '\n';
        }
        // errors and warnings count every finding, while findings holds only those listed: with 3
        // errors, 4 warnings and 5 listed, 2 more are reported as not shown.
        const int64_t left = result.errors + result.warnings - static_cast<int64_t>(result.findings.size());
        if (left > 0) std::cout << name << ": " << left << " more findings not shown\n";
    }
    // Warnings set the exit status to 1 only with --strict; any error always does.
    return result.errors > 0 || (m_strict && result.warnings > 0) ? 1 : 0;
}

}  // namespace cli
