#include "hosts/cli/check_command.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "hosts/cli/report_check.h"
#include "hosts/cli/report_source.h"
#include "platform/automation/create_object.h"
#include "platform/codepage/ansi_code_page.h"
#include "utilcontrol/kvrutil_class.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string JsonString(const std::string& text) {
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

CheckCommand::CheckCommand(CLI::App& app) {
    m_command = app.add_subcommand("check", "list what in a report would fail or silently do nothing, drawing nothing");
    m_command->add_option("SOURCE", m_source, "report file, http/https URL, or - for standard input")->required();
    m_command->add_flag("--json", m_json, "print the findings as one JSON document");
    m_base.AddTo(*m_command);
}

int CheckCommand::Run() {
    std::string text;
    std::optional<fs::path> folder;
    const fs::path base = m_base.FolderFor(m_source);
    if (IsUrl(m_source)) {
        std::shared_ptr<automation::Dispatch> util = automation::CreateObject(kvrutil::kControlClassName);
        text = util->InvokeByName("DownloadURLAsString", {automation::Variant(m_source), automation::Variant(std::string())})
                   .ToString();
    } else {
        text = ReadSourceText(m_source);
        if (!base.empty()) folder = base;
    }
    // Read as the page control reads it.
    codepage::DropByteOrderMark(text);
    const CheckResult result = CheckReport(text, folder);
    const std::string name = SourceName(m_source);
    if (m_json) {
        std::cout << "{\"source\": " << JsonString(name) << ", \"errors\": " << result.errors
                  << ", \"warnings\": " << result.warnings << ", \"findings\": [";
        for (size_t i = 0; i < result.findings.size(); ++i) {
            const Finding& f = result.findings[i];
            std::cout << (i == 0 ? "\n  " : ",\n  ") << "{\"line\": " << f.line << ", \"severity\": \""
                      << (f.error ? "error" : "warning") << "\", \"message\": " << JsonString(f.message) << '}';
        }
        std::cout << (result.findings.empty() ? "]}\n" : "\n]}\n");
    } else {
        for (const Finding& f : result.findings) {
            std::cout << name << ':' << f.line << ": " << (f.error ? "error" : "warning") << ": " << f.message << '\n';
        }
        const int64_t left = result.errors + result.warnings - static_cast<int64_t>(result.findings.size());
        if (left > 0) std::cout << name << ": " << left << " more findings not shown\n";
    }
    return result.errors > 0 ? 1 : 0;
}

}  // namespace cli
