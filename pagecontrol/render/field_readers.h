#pragma once
// The readers of a command line's fields, one per kind of field. Handlers
// read their fields with these, and the report checker reads every field of
// a line with the same ones, so a line that fails on some target fails the
// check with the same reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pagecontrol/render/command_table.h"
#include "platform/automation/automation_error.h"

namespace tessera::render {

// A field that could not be read: the automation error a script sees (13,
// 6, 9, ...) with the field's position and why, in words.
class FieldError : public automation::AutomationError {
public:
    FieldError(const automation::AutomationError& error, size_t index, std::string reason)
        : AutomationError(error), m_index(index), m_reason(std::move(reason)) {}
    size_t Index() const noexcept { return m_index; }
    const std::string& Reason() const noexcept { return m_reason; }

private:
    size_t m_index;
    std::string m_reason;
};

// The start of text of at most most bytes, cut short of a UTF-8 character
// the cut would split.
std::string_view CutAtCharacter(std::string_view text, size_t most);

// A field's text as a message shows it: quoted, cut short, control
// characters and invisible code points made visible.
std::string QuotedField(std::string_view text);

// A line with fewer fields than a command reads fails with 9, naming the
// first field it lacks.
void RequireFields(const std::vector<std::string>& fields, size_t count);
// Field index, or 9 naming it when the line ends before it.
const std::string& FieldText(const std::vector<std::string>& fields, size_t index);

// Numbers (13 for text that is no number, 6 out of range), naming the field.
double ReadReal(const std::vector<std::string>& fields, size_t index);
float ReadSingle(const std::vector<std::string>& fields, size_t index);
int16_t ReadWhole(const std::vector<std::string>& fields, size_t index);

// True when the optional field at index is read: it is the line's last.
inline bool HasOptional(const std::vector<std::string>& fields, size_t index) { return fields.size() == index + 1; }

// Reads field index as its kind says; what the checker runs over every field.
void ReadAsKind(FieldKind kind, const std::vector<std::string>& fields, size_t index);

}  // namespace tessera::render
