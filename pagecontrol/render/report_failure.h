#pragma once
// Why a call of the page control failed, as one structure that every host
// reads (the command line, the web host, the C library), and the one
// function that puts it in words. The control keeps the last one and starts
// afresh at each call from its host.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/automation_error.h"

namespace tessera {

struct ReportFailure {
    int32_t line = -1;        // 0-based report line; -1 when no line is to blame
    std::string word;         // that line's command word
    int32_t field = -1;       // 1-based field of the line; -1 when no one field is
    std::string fieldName;    // as the command table names it
    std::string reason;       // why, in words
    int32_t number = 0;       // the automation error the call failed with (0: none)
    std::string description;  // and its text
    // Whose reason it is when it is not the report's: "cairo" (drawing) or
    // "CUPS" (the print scheduler); their texts name them.
    std::string origin;

    bool Failed() const { return number != 0 || !reason.empty(); }
};

// A failure of the report as a whole at one of its lines (the page limit).
class LineError : public automation::AutomationError {
public:
    LineError(const automation::AutomationError& error, int64_t line, std::string reason)
        : AutomationError(error), m_line(line), m_reason(std::move(reason)) {}
    int64_t Line() const noexcept { return m_line; }
    const std::string& Reason() const noexcept { return m_reason; }

private:
    int64_t m_line;
    std::string m_reason;
};

// A failure the control has already recorded as its last, on its way to the
// host with its number and text unchanged.
class ReportError : public automation::AutomationError {
public:
    explicit ReportError(ReportFailure failure)
        : AutomationError(failure.number, failure.description), m_failure(std::move(failure)) {}
    const ReportFailure& Failure() const noexcept { return m_failure; }

private:
    ReportFailure m_failure;
};

// The failure of drawing a line: what the error says about its field, if
// anything, with the field's name from the command table.
ReportFailure FailureOfLine(int32_t line, const std::string& word, const automation::AutomationError& error);
// The failure an error tells of: a ReportError's own, a LineError's line,
// else no line.
ReportFailure FailureOfCall(const automation::AutomationError& error);

// The explanation every host shows: `Text: field 3 (y) "1,5" is not a number
// (...) [Error 13: Type mismatch]`; without a line, `Error 9: ...`.
std::string ExplainFailure(const ReportFailure& failure);
// The same after the line's place in source: `invoice.txt:12: Text: ...`.
std::string ExplainFailureAt(std::string_view source, const ReportFailure& failure);

}  // namespace tessera
