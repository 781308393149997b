/*
 * Checks the text of a report line by line without drawing it, collecting errors and warnings with
 * their line numbers. CheckReport splits the text into lines and counts page breaks. A Checker
 * matches each line's first caret-separated field against a table of command words, then checks
 * the field count, numeric fields, percent escapes, and picture or attachment targets. An unknown
 * word gets a suggestion from the closest known word by edit distance. The error and warning
 * totals count every finding, while the list of findings is capped.
 */
#include "hosts/cli/report_check.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/files/contained_path.h"
#include "platform/settings/settings.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The page table's size: the 20000th "PageBreak" is one too many.
constexpr int64_t kMaxPages = 20000;
// The lines the "ToPDF" marker may stand on.
constexpr int64_t kPdfMarkerLines = 101;
// Command words are compared this far when looking for the likely one.
constexpr size_t kLongestWord = 32;

// Small fields must parse as a 16-bit whole number, and Number fields as a real number, each with
// the conversions of the automation layer.
enum class Kind { Number, Small };  // a real number; a 16-bit whole number

struct FieldRule {
    size_t index;
    Kind kind;
};

// Field indices count the command word as field 0. For example, Text needs 4 fields, checks fields
// 2 and 3 as numbers, and checks field 4 as Small only when the line has exactly 5 fields.
struct Command {
    std::string_view word;
    size_t fields;                      // fields the command reads
    std::vector<FieldRule> numbers;     // always read
    size_t optionalAt;                  // 0: none; read only with exactly optionalAt + 1 fields
    Kind optionalKind;
    std::vector<size_t> escapedText;    // fields whose "%" escapes are resolved
    bool picture;                       // field 1 names a picture or an attachment
};

// Inclusive at both ends: Range(5, 7, K::Small) makes rules for fields 5, 6 and 7.
std::vector<FieldRule> Range(size_t from, size_t to, Kind kind) {
    std::vector<FieldRule> rules;
    for (size_t i = from; i <= to; ++i) rules.push_back({i, kind});
    return rules;
}

std::vector<FieldRule> Join(std::vector<FieldRule> a, const std::vector<FieldRule>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Command>& Commands() {
    using K = Kind;
    // A function-local static, built on first use and shared by CheckLine and LikelyWord. BarCode
    // skips field 4, and 2D resolves escapes in fields 10 and 11, both of which exist because it
    // needs 12 fields.
    static const std::vector<Command> commands = {
        {"Text", 4, Range(2, 3, K::Number), 4, K::Small, {1}, false},
        {"Font", 4, Range(3, 3, K::Small), 4, K::Number, {}, false},
        {"Color", 4, Range(1, 3, K::Small), 0, K::Number, {}, false},
        {"Line", 8, Join(Range(1, 4, K::Number), Range(5, 7, K::Small)), 8, K::Number, {}, false},
        {"Rect", 8, Join(Range(1, 4, K::Number), Range(5, 7, K::Small)), 8, K::Number, {}, false},
        {"FillRect", 8, Join(Range(1, 4, K::Number), Range(5, 7, K::Small)), 0, K::Number, {}, false},
        {"RoundRect", 10, Join(Range(1, 6, K::Number), Range(7, 9, K::Small)), 10, K::Number, {}, false},
        {"FillRoundRect", 10, Join(Range(1, 6, K::Number), Range(7, 9, K::Small)), 0, K::Number, {}, false},
        {"Image", 6, Range(2, 5, K::Number), 0, K::Number, {}, true},
        {"BarCode", 6, {{2, K::Number}, {3, K::Number}, {5, K::Number}}, 0, K::Number, {}, false},
        {"2D", 12, Join(Range(1, 4, K::Number), Range(5, 9, K::Small)), 0, K::Number, {10, 11}, false},
        {"PDFReport", 2, {}, 0, K::Number, {}, true},
    };
    return commands;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The command word a mistyped one most likely meant; empty when none is close.
std::string LikelyWord(std::string_view word) {
    // Trimming lets a word with stray blanks still match, and the cut bounds the cost of the edit
    // distance for a very long field.
    const std::string_view trimmed = Trimmed(word).substr(0, kLongestWord);
    std::string best;
    size_t bestDistance = 3;  // more than two edits is another word
    // PageBreak is not in the command table, so it is added here to be suggested as well.
    std::vector<std::string_view> words{"PageBreak"};
    for (const Command& c : Commands()) words.push_back(c.word);
    for (std::string_view candidate : words) {
        const size_t distance = settings::EditDistance(trimmed, candidate, true);
        // Strict less-than keeps the first of equally close words. A distance equal to the word's
        // length is not a match: "XY" is 2 edits from "2D" but is not offered "2D".
        if (distance < bestDistance && distance < candidate.size()) {
            best = std::string(candidate);
            bestDistance = distance;
        }
    }
    return best;
}

// The field as a message shows it: quoted, cut short.
std::string Quoted(std::string_view text) {
    constexpr size_t kLongest = 40;
    std::string shown = "\"";
    // Control characters below 0x20 show as '?', so a tab or a stray CR cannot garble the message;
    // at most 40 characters are shown before "...".
    for (char c : text.substr(0, kLongest)) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    if (text.size() > kLongest) shown += "...";
    return shown + "\"";
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        // Splits at every caret. No caret gives one field, and a trailing caret gives a final
        // empty field, so "A^B^" has three fields.
        const size_t caret = line.find('^');
        fields.push_back(line.substr(0, caret));
        if (caret == std::string_view::npos) return fields;
        line.remove_prefix(caret + 1);
    }
}

class Checker {
public:
    explicit Checker(const std::optional<fs::path>& folder) : m_folder(folder) {}

    void Add(int64_t line, bool error, std::string message) {
        (error ? m_result.errors : m_result.warnings) += 1;
        // The totals above always grow, but findings past kMostFindings are dropped from the list.
        if (m_result.findings.size() < kMostFindings) m_result.findings.push_back({line, error, std::move(message)});
    }

    void CheckLine(int64_t number, std::string_view line) {
        // PageBreak and empty lines are valid and carry no fields to check.
        if (line == "PageBreak" || line.empty()) return;
        if (number <= kPdfMarkerLines && line.size() == 5 && settings::EditDistance(line, "ToPDF", true) == 0) return;
        const std::vector<std::string_view> fields = SplitFields(line);
        // SplitFields always returns at least one field, so fields[0] exists.
        const std::string_view word = fields[0];
        const Command* command = nullptr;
        for (const Command& c : Commands()) {
            if (c.word == word) command = &c;
        }
        if (command == nullptr) {
            const std::string likely = LikelyWord(word);
            if (!likely.empty()) {
                Add(number, true, "unknown command word " + Quoted(word) + "; did you mean \"" + likely + "\"?");
            } else if (Trimmed(line).empty()) {
                Add(number, false, "a line of blanks draws nothing");
            } else {
                Add(number, true, "unknown command word " + Quoted(word) + ": the line draws nothing");
            }
            return;
        }
        // The command word counts as a field, so a Line with 5 fields is told it needs 7 and has
        // 4.
        if (fields.size() < command->fields) {
            Add(number, true,
                std::string(word) + " needs " + std::to_string(command->fields - 1) + " fields after the command word, " +
                    "the line has " + std::to_string(fields.size() - 1));
            return;
        }
        for (const FieldRule& rule : command->numbers) CheckNumber(number, word, fields, rule);
        // The optional field is checked only at exactly optionalAt + 1 fields; a longer line
        // leaves it unchecked.
        if (command->optionalAt != 0 && fields.size() == command->optionalAt + 1) {
            CheckNumber(number, word, fields, {command->optionalAt, command->optionalKind});
        }
        for (size_t index : command->escapedText) CheckEscapes(number, word, index, fields[index]);
        // Field 1 exists here because each command with a picture needs at least 2 fields, which
        // was checked above.
        if (command->picture) CheckPicture(number, word, fields[1]);
    }

    CheckResult Take() { return std::move(m_result); }

private:
    void CheckNumber(int64_t number, std::string_view word, const std::vector<std::string_view>& fields,
                     FieldRule rule) {
        const std::string_view text = fields[rule.index];
        const std::string where = std::string(word) + " field " + std::to_string(rule.index) + " " + Quoted(text);
        try {
            if (rule.kind == Kind::Small) {
                automation::TextToInt16(text);
            } else {
                automation::TextToDouble(text);
            }
        } catch (const automation::AutomationError& e) {
            // Error number 6 from the conversion is told as out of the 16-bit range; any other
            // conversion error is told as not a number.
            if (e.Number() == 6) {
                Add(number, true, where + " is out of range: -32768 to 32767");
                return;
            }
            Add(number, true, where + " is not a number" + SeparatorHint(text));
        }
    }

    // When the other decimal separator would have made it a number, the
    // setting is the likely cause.
    static std::string SeparatorHint(std::string_view text) {
        const char separator = settings::Current().decimalSeparator;
        const char other = separator == '.' ? ',' : '.';
        // For example, with ',' as the separator, "1.5" fails; swapped to "1,5" it parses, so the
        // hint points at the setting.
        if (text.find(other) == std::string_view::npos) return "";
        std::string swapped(text);
        std::replace(swapped.begin(), swapped.end(), other, separator);
        try {
            automation::TextToDouble(swapped);
        } catch (const automation::AutomationError&) {
            return "";
        }
        return std::string(" with the decimal separator '") + separator +
               "' (TESSERA_DECIMAL_SEPARATOR; the report uses '" + other + "')";
    }

    void CheckEscapes(int64_t number, std::string_view word, size_t index, std::string_view text) {
        // Each % needs two digits after it, and a valid code is skipped whole. So in "%37%" the
        // first % passes and the second is warned about at character 4.
        for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
            const bool code = at + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])) &&
                              std::isdigit(static_cast<unsigned char>(text[at + 2]));
            if (!code) {
                Add(number, false,
                    std::string(word) + " field " + std::to_string(index) + ": \"%\" at character " +
                        std::to_string(at + 1) + " is followed by no two-digit code (write %37 for \"%\")");
                return;  // one finding per field is enough
            }
            at += 2;
        }
    }

    void CheckPicture(int64_t number, std::string_view word, std::string_view target) {
        const std::string what = std::string(word == "Image" ? "picture " : "attachment ") + Quoted(target);
        // URLs are accepted as they stand; only local names are resolved against the folder.
        if (target.starts_with("http://") || target.starts_with("https://")) return;
        // Without a report folder, a local name cannot be resolved, so any target that is not a
        // URL is an error.
        if (!m_folder) {
            Add(number, true, what + " is not an http or https URL");
            return;
        }
        const files::ContainedPath found = files::ResolveContained(*m_folder, target);
        switch (found.verdict) {
            case files::Containment::Inside:
                return;
            case files::Containment::Outside:
                Add(number, true, what + " leaves the report's folder");
                return;
            case files::Containment::Missing:
                // A missing file is only a warning, while a name that leaves the folder is an
                // error.
                Add(number, false, what + " is not in the report's folder");
                return;
            case files::Containment::Invalid:
                Add(number, true, what + " is not an http or https URL");
                return;
        }
    }

    std::optional<fs::path> m_folder;
    CheckResult m_result;
};

}  // namespace

CheckResult CheckReport(const std::string& text, const std::optional<fs::path>& reportFolder) {
    Checker checker(reportFolder);
    // Lines end at CR LF; a text without any CR LF is split at LF.
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string_view end = crlf ? "\r\n" : "\n";
    std::string_view rest(text);
    // Incremented before each line, so line numbers start at 1.
    int64_t number = 0;
    int64_t pageBreaks = 0;
    bool toldLf = false;
    while (true) {
        ++number;
        const size_t at = rest.find(end);
        const std::string_view line = rest.substr(0, at);
        // In CR LF mode a bare LF is not a split point, so it stays inside the line, where this
        // looks for it.
        if (crlf && !toldLf && line.find('\n') != std::string_view::npos) {
            // Only the first: a generator that does it once does it everywhere.
            checker.Add(number, true, "LF line end inside a CR LF report: the lines it ends run on as one");
            toldLf = true;
        }
        // Every PageBreak is counted, but only the 20000th adds the finding, so it appears once
        // however many more follow.
        if (line == "PageBreak" && ++pageBreaks == kMaxPages) {
            checker.Add(number, true, "more than 20000 pages: the control stops reading here");
        }
        checker.CheckLine(number, line);
        // The piece after the last line end is checked too; text ending in a line end yields a
        // final empty line, which CheckLine accepts.
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + end.size());
    }
    return checker.Take();
}

}  // namespace cli
