/*
 * Builds ReportFailure records from automation errors and turns them into the one-line explanation
 * every host shows. FailureOfLine fills in the line, the word and the error. For a FieldError it
 * also takes the field's position and reason, and looks up the field's name in the command table
 * by the line's word. FailureOfCall passes a ReportError's record on unchanged and reads a
 * LineError's line. ExplainFailure picks one of three shapes, and ExplainFailureAt puts the source
 * and a 1-based line in front.
 */
#include "pagecontrol/render/report_failure.h"

#include "pagecontrol/render/command_table.h"
#include "pagecontrol/render/line_values.h"

namespace tessera {

ReportFailure FailureOfLine(int32_t line, const std::string& word, const automation::AutomationError& error) {
    ReportFailure failure;
    failure.line = line;
    failure.word = word;
    failure.number = error.Number();
    failure.description = error.Description();
    // The reason starts as the error's own text, so a plain error still has one; a FieldError
    // replaces it below.
    failure.reason = error.Description();
    if (const auto* field = dynamic_cast<const render::FieldError*>(&error)) {
        failure.field = static_cast<int32_t>(field->Index());
        failure.reason = field->Reason();
        const render::CommandEntry* command = render::FindCommand(word);
        // An unknown word or a position the entry has no rule for leaves fieldName empty, and the
        // explanation then shows only the number.
        if (const render::FieldRule* rule = command != nullptr ? command->Field(field->Index()) : nullptr) {
            failure.fieldName = std::string(rule->name);
        }
    }
    return failure;
}

ReportFailure FailureOfCall(const automation::AutomationError& error) {
    if (const auto* recorded = dynamic_cast<const ReportError*>(&error)) return recorded->Failure();
    ReportFailure failure;
    failure.number = error.Number();
    failure.description = error.Description();
    failure.reason = error.Description();
    if (const auto* atLine = dynamic_cast<const LineError*>(&error)) {
        failure.line = static_cast<int32_t>(atLine->Line());
        failure.reason = atLine->Reason();
    }
    return failure;
}

std::string ExplainFailure(const ReportFailure& f) {
    // A scheduler's or cairo's reason names itself; the error number behind
    // it is the control's own business.
    if (!f.origin.empty() && f.line < 0) return f.reason;
    // An error with no line, no word and no reason of its own becomes, for example, "Error 9:
    // Subscript out of range".
    if (f.line < 0 && f.word.empty() && f.reason == f.description) {
        return "Error " + std::to_string(f.number) + ": " + f.description;
    }
    std::string text = f.word.empty() ? "" : f.word + ": ";
    if (f.field >= 0) {
        text += "field " + std::to_string(f.field) + (f.fieldName.empty() ? "" : " (" + f.fieldName + ")") + " ";
    }
    text += f.reason;
    if (f.number != 0) {
        // The reason often is the error's own text; it is not said twice.
        const bool said = !f.description.empty() && f.reason.find(f.description) != std::string::npos;
        // Example: reason `"1,5" is not a number` does not contain "Type mismatch", so it ends "
        // [Error 13: Type mismatch]"; a reason holding that text ends " [Error 13]".
        text += " [Error " + std::to_string(f.number) + (said ? "" : ": " + f.description) + "]";
    }
    return text;
}

std::string ExplainFailureAt(std::string_view source, const ReportFailure& failure) {
    if (failure.line < 0) return ExplainFailure(failure);
    return std::string(source) + ":" + std::to_string(static_cast<int64_t>(failure.line) + 1) + ": " +
           ExplainFailure(failure);
}

}  // namespace tessera
