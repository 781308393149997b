#pragma once
// A command line read by its command table entry: each field counted,
// converted to its kind and its escapes resolved before the handler runs.
// Drawing and the report checker read lines with the same ReadLine, so a
// line fails both with the same field and the same words.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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

class LineValues {
public:
    LineValues(const CommandEntry& command, std::vector<std::string>& fields);

    const CommandEntry& Command() const { return *m_command; }
    // False for an optional field the line does not give (it is not its last).
    bool Has(size_t index) const;
    bool Has(std::string_view name) const { return Has(IndexOf(name)); }
    // A number field's value. A Flag that is no number fails here, naming
    // its field, on the target that asks for its number.
    double Real(size_t index) const;
    double Real(std::string_view name) const { return Real(IndexOf(name)); }
    int16_t Whole(size_t index) const;
    int16_t Whole(std::string_view name) const { return Whole(IndexOf(name)); }
    // A Flag is on when it reads exactly "1".
    bool IsOn(std::string_view name) const { return Text(name) == "1"; }
    // The field's text, its escapes resolved where the table says; a handler
    // may take it over.
    std::string& Text(size_t index) { return (*m_fields)[index]; }
    const std::string& Text(size_t index) const { return (*m_fields)[index]; }
    std::string& Text(std::string_view name) { return Text(IndexOf(name)); }
    const std::string& Text(std::string_view name) const { return Text(IndexOf(name)); }
    // A Picture field's file, as the fetch gave it (empty: the PDF writer fetches it).
    const std::string& File(std::string_view name) const { return m_values[IndexOf(name)].file; }
    // The first failure a target may meet later (a Flag, an Attachment);
    // the checker reports it as drawing would.
    const std::optional<FieldError>& Pending() const { return m_pending; }

private:
    friend LineValues ReadLine(const CommandEntry&, std::vector<std::string>&,
                               const std::function<std::string(const std::string&)>&);
    struct Value {
        bool present = false;
        double real = 0;
        int16_t whole = 0;
        std::string file;
        std::optional<FieldError> failure;  // met only by a target that asks
    };
    size_t IndexOf(std::string_view name) const;
    const Value& ValueAt(size_t index) const;

    const CommandEntry* m_command;
    std::vector<std::string>* m_fields;
    std::vector<Value> m_values;  // by field position, 0 unused
    std::optional<FieldError> m_pending;
};

// Fetches the picture a Picture field names; returns its file.
using PictureFetch = std::function<std::string(const std::string& address)>;

// Reads fields (the word at 0) as command's entry says, resolving escapes
// in place: 9 naming the first missing field (counted when the entry says),
// 13 for text that is no number, 6 for a number outside the field's range,
// each naming its field; the picture fetch's own failure as it comes.
LineValues ReadLine(const CommandEntry& command, std::vector<std::string>& fields, const PictureFetch& fetch);

}  // namespace tessera::render
