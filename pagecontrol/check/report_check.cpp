#include "pagecontrol/check/report_check.h"

#include <cctype>
#include <memory>
#include <optional>
#include <string_view>

#include "components/pdf417/anx417.h"
#include "pagecontrol/check/line_checks.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/render/command_table.h"
#include "pagecontrol/render/line_values.h"
#include "pagecontrol/render/local_picture.h"
#include "pagecontrol/render/report_failure.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/pictures/picture.h"
#include "platform/settings/settings.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using automation::AutomationError;
using render::CommandEntry;
using render::FieldKind;
using render::QuotedField;

// A finding's message is cut to this.
constexpr size_t kLongestMessage = 400;
// Command words are compared this far when looking for the likely one.
constexpr size_t kLongestWord = 32;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The command word (or the page break line) a mistyped one most likely
// meant; empty when none is close.
std::string LikelyWord(std::string_view word) {
    const std::string_view trimmed = Trimmed(word).substr(0, kLongestWord);
    std::string best;
    size_t bestDistance = 3;  // more than two edits is another word
    std::vector<std::string_view> words{PageReader::kPageBreakLine};
    for (const CommandEntry& c : render::Commands()) words.push_back(c.word);
    for (std::string_view candidate : words) {
        const size_t distance = settings::EditDistance(trimmed, candidate, true);
        if (distance < bestDistance && distance < candidate.size()) {
            best = std::string(candidate);
            bestDistance = distance;
        }
    }
    return best;
}

class Checker : public render::LineCheck {
public:
    explicit Checker(const fs::path& folder) : m_folder(folder) {}

    void Add(int64_t line, bool error, std::string message) {
        (error ? m_result.errors : m_result.warnings) += 1;
        // Findings go to a terminal: one short line each, whatever the report holds.
        for (char& c : message) {
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        }
        if (message.size() > kLongestMessage) {
            message = std::string(render::CutAtCharacter(message, kLongestMessage - 3)) + "...";
        }
        if (m_result.findings.size() < kMostFindings) m_result.findings.push_back({line, error, std::move(message)});
    }

    // A warning about a line's field, worded as a failure of it is.
    void Warn(int32_t line, const CommandEntry& command, size_t field, std::string reason) {
        ReportFailure failure;
        failure.line = line;
        failure.word = std::string(command.word);
        failure.field = static_cast<int32_t>(field);
        failure.fieldName = std::string(command.Field(field)->name);
        failure.reason = std::move(reason);
        Add(line + 1, false, ExplainFailure(failure));
    }

    void CheckLine(int32_t number, const std::string& line) {
        SplitFields(line, m_fields);
        if (m_fields.size() < 2) {
            // Drawing skips a line without "^"; say so when it looks meant.
            const std::string likely = LikelyWord(line);
            if (likely == PageReader::kPageBreakLine) {
                Add(number + 1, false,
                    QuotedField(line) + " breaks no page: " + likely + " is written exactly so");
            } else if (!Trimmed(line).empty() && !likely.empty()) {
                Add(number + 1, false,
                    QuotedField(line) + " draws nothing: a command needs its fields; did you mean \"" + likely + "\"?");
            }
            return;
        }
        const std::string& word = m_fields[0];
        const CommandEntry* command = render::FindCommand(word);
        if (command == nullptr) {
            UnknownWord(number, word);
            return;
        }
        try {
            CheckFields(number, *command);
        } catch (const AutomationError& e) {
            Add(number + 1, true, ExplainFailure(FailureOfLine(number, word, e)));
        }
    }

    CheckResult Take() { return std::move(m_result); }

private:
    void UnknownWord(int32_t number, const std::string& word) {
        const std::string likely = LikelyWord(word);
        if (likely == PageReader::kPageBreakLine && word == likely) {
            Add(number + 1, false, "\"" + likely + "^\" breaks no page: " + likely + " must stand alone on its line");
        } else if (!likely.empty() && likely != word) {
            Add(number + 1, false,
                "unknown command word " + QuotedField(word) + "; did you mean \"" + likely + "\"? The line draws nothing");
        } else {
            Add(number + 1, false, "unknown command word " + QuotedField(word) + ": the line draws nothing");
        }
    }

    // Every field read as drawing reads it, then what only drawing finds.
    void CheckFields(int32_t number, const CommandEntry& command) {
        m_number = number;
        m_command = &command;
        // Reading resolves the escapes: the warnings read the line as written.
        m_written = m_fields;
        std::optional<render::LineValues> line;
        try {
            line.emplace(render::ReadLine(command, m_fields, [this](const std::string& url) {
                CheckPicture(url);
                return std::string();
            }));
        } catch (const render::FieldError& e) {
            // What drawing does silently with the fields read before the
            // failing one; a line that fails on its count reads none.
            const bool counted = command.counting != render::Counting::FieldByField &&
                                 e.Number() == AutomationError::SubscriptOutOfRange().Number();
            WarnSilentFields(counted ? 1 : e.Index());
            throw;
        }
        WarnSilentFields(command.fields.size() + 1);
        // A field only some target reads fails there, so the line fails.
        if (line->Pending()) throw *line->Pending();
        if (command.check != nullptr) command.check(*line, *this);
    }

    // Optional fields that are not read and stray "%" in escaped fields, of
    // the fields before index.
    void WarnSilentFields(size_t before) {
        const std::vector<std::string>& fields = m_written;
        const CommandEntry& command = *m_command;
        for (size_t index = 1; index < before && index <= command.fields.size() && index < fields.size(); ++index) {
            const render::FieldRule& field = command.fields[index - 1];
            if (field.optional && fields.size() > index + 1 && !fields[index].empty()) {
                Warn(m_number, command, index,
                     QuotedField(fields[index]) + " is not read: it counts only as the line's last field, and " +
                         std::to_string(fields.size() - index - 1) + " more follow (a trailing \"^\"?)");
            }
            if (field.escapes) CheckEscapes(m_number, command, index);
        }
    }

    void Warn(size_t index, std::string reason) override { Warn(m_number, *m_command, index, std::move(reason)); }

    automation::Dispatch& TwoDControl() override {
        if (!m_twoD) m_twoD = automation::CreateObject(anx417::kProgId);
        return *m_twoD;
    }

    void CheckPicture(const std::string& url) {
        // A URL is not fetched here; a local picture is found and read as drawing does.
        if (url.empty() || render::IsWebUrl(url)) return;
        const std::string file = render::LocalPictureFile(m_folder, url);
        try {
            pictures::Picture::Load(file);
        } catch (const AutomationError& e) {
            throw render::NamingThePicture(e, file, url);
        }
    }

    void CheckEscapes(int32_t number, const CommandEntry& command, size_t index) {
        const std::string& text = m_written[index];
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
            const bool code = at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])) &&
                              std::isdigit(static_cast<unsigned char>(text[at + 2]));
            if (!code) {
                Warn(number, command, index,
                     "\"%\" at character " + std::to_string(at + 1) +
                         " is followed by no two-digit code (write %37 for \"%\")");
                return;  // one finding per field is enough
            }
            at += 2;
        }
    }

    fs::path m_folder;
    CheckResult m_result;
    std::vector<std::string> m_fields;
    std::vector<std::string> m_written;  // m_fields as the line wrote them
    int32_t m_number = 0;  // the line being checked, and its entry
    const CommandEntry* m_command = nullptr;
    std::shared_ptr<automation::Dispatch> m_twoD;
};

}  // namespace

CheckResult CheckReport(const PageReader& report, const fs::path& reportFolder) {
    Checker checker(reportFolder);
    const int32_t count = report.NumberOfCommands();
    int32_t pageBreaks = 0;
    // Lines after an end marker, up to the next page break, are never drawn.
    bool drawn = true;
    std::string line;
    bool toldLf = false;
    for (int32_t n = 0; n < count; ++n) {
        report.ReadCommand(n, line);
        if (PageReader::IsPageBreakLine(line)) {
            if (++pageBreaks == PageReader::kMaxPages) {
                checker.Add(n + 1, true,
                            ExplainFailure(FailureOfCall(
                                LineError(AutomationError::SubscriptOutOfRange(), n, PageReader::TooManyPages()))));
            }
            drawn = true;
            continue;
        }
        if (PageReader::IsEndLine(line)) drawn = false;
        if (!drawn) continue;
        if (n < PageReader::kPdfMarkerLines && PageReader::IsPdfMarkerLine(line)) continue;
        if (!toldLf && line.find('\n') != std::string::npos) {
            // Only the first: a generator that does it once does it everywhere.
            checker.Add(n + 1, false, "LF line end inside a CR LF report: the lines it ends run on as one");
            toldLf = true;
        }
        checker.CheckLine(n, line);
    }
    return checker.Take();
}

CheckResult CheckReportText(std::string text, const fs::path& reportFolder) {
    PageReader report;
    report.LoadText(std::move(text));
    return CheckReport(report, reportFolder);
}

}  // namespace tessera
