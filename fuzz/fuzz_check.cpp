// A report text through `tessera check`'s reader, once as a local report
// (a folder with a picture, a subfolder and a link that leaves it) and once
// as one from a URL. The findings are held to what the command prints:
// in line order, within the text's lines, counted right beyond the kept
// ones, and short single-line messages whatever the report holds (they go
// to a terminal).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pagecontrol/check/report_check.h"
#include "platform/automation/automation_error.h"

namespace {

namespace fs = std::filesystem;

// The longest message: a command word, a field number and a quoted field
// cut to 40 characters, with the longest fixed wording around them.
constexpr size_t kLongestMessage = 400;

[[noreturn]] void Broken(const char* what, const tessera::Finding* finding) {
    std::fprintf(stderr, "check broken: %s\n", what);
    if (finding != nullptr) std::fprintf(stderr, "  line %lld: %.500s\n", static_cast<long long>(finding->line), finding->message.c_str());
    std::abort();
}

const fs::path& ReportFolder() {
    static const fs::path folder = [] {
        const fs::path made = fuzzing::PrivateFolder() / "report";
        fs::create_directories(made / "pictures");
        std::ofstream(made / "logo.png") << "png";
        std::ofstream(made / "pictures" / "sign.jpg") << "jpg";
        std::error_code ec;
        fs::create_symlink("/etc", made / "outside", ec);
        return made;
    }();
    return folder;
}

// Lines as the reader splits them: at CR LF when the text has one, else at LF.
int64_t LineCount(const std::string& text) {
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string end = crlf ? "\r\n" : "\n";
    int64_t lines = 1;
    for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + end.size())) ++lines;
    return lines;
}

void Check(const std::string& text, const fs::path& folder) {
    tessera::CheckResult result;
    try {
        result = tessera::CheckReportText(text, folder);
    } catch (const automation::AutomationError&) {
        Broken("the reader threw instead of finding", nullptr);
    }
    const int64_t lines = LineCount(text);
    if (result.findings.size() > tessera::kMostFindings) Broken("more findings kept than the limit", nullptr);
    int64_t errors = 0;
    int64_t warnings = 0;
    int64_t previous = 1;
    for (const tessera::Finding& f : result.findings) {
        (f.error ? errors : warnings) += 1;
        if (f.line < previous || f.line > lines) Broken("a finding out of line order or past the last line", &f);
        previous = f.line;
        if (f.message.empty() || f.message.size() > kLongestMessage) Broken("an empty or unbounded message", &f);
        for (char c : f.message) {
            if (static_cast<unsigned char>(c) < 0x20) Broken("a control character in a message", &f);
        }
    }
    const bool all = result.findings.size() < tessera::kMostFindings;
    if (all ? (errors != result.errors || warnings != result.warnings)
            : (errors > result.errors || warnings > result.warnings)) {
        Broken("the counts disagree with the findings", nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text, ReportFolder());
    Check(text, fs::path());
    return 0;
}
