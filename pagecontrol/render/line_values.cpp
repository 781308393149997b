/*
 * Turns a command line's fields into a LineValues whose slots match field positions, with slot 0
 * standing for the word. ReadLine walks the table entry's FieldRules in order. Along the way it
 * checks the field count, converts numbers, fetches pictures through the fetch callback and
 * unescapes text in place in the caller's vector, which LineValues keeps a pointer to. Failures of
 * flag and attachment fields are kept on their value and rethrown only when a handler reads it
 * through ValueAt; any other failure throws at once from ReadLine.
 */
#include "pagecontrol/render/line_values.h"

#include <algorithm>
#include <cstdio>

#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/render/local_picture.h"
#include "platform/automation/conversions.h"
#include "platform/settings/settings.h"

namespace tessera::render {
namespace {

using automation::AutomationError;

// When the other decimal separator would have made it a number, the
// setting is the likely cause.
std::string SeparatorHint(std::string_view text) {
    const char separator = settings::Current().decimalSeparator;
    const char other = separator == '.' ? ',' : '.';
    if (text.find(other) == std::string_view::npos) return "";
    std::string swapped(text);
    std::replace(swapped.begin(), swapped.end(), other, separator);
    try {
        automation::TextToDouble(swapped);
    } catch (const AutomationError&) {
        return "";
    }
    return std::string(" (the decimal separator is \"") + separator + "\"; see TESSERA_DECIMAL_SEPARATOR)";
}

std::string RangeText(const Range& range) {
    // Example: a range equal to kAnyReal reads "a real number", and a range of -32768 to 32767
    // reads as those two whole numbers, with any fraction dropped.
    if (range.lowest == kAnyReal.lowest && range.highest == kAnyReal.highest) return "a real number";
    return std::to_string(static_cast<int64_t>(range.lowest)) + " to " + std::to_string(static_cast<int64_t>(range.highest));
}

// Converts field index's text, turning its failure into a FieldError.
template <typename F>
auto Converted(const std::string& text, size_t index, const FieldRule& rule, F&& convert) {
    try {
        return convert(text);
    } catch (const AutomationError& e) {
        if (e.Number() == AutomationError::Overflow().Number()) {
            throw FieldError(e, index, QuotedField(text) + " is out of range: " + RangeText(rule.range));
        }
        throw FieldError(e, index, QuotedField(text) + " is not a number" + SeparatorHint(text));
    }
}

void RequireFields(const CommandEntry& command, const std::vector<std::string>& fields, size_t count) {
    if (fields.size() < count) {
        // The needed number comes from the entry, not from count. Example: with 4 required fields,
        // fields {"Rect","1"} checked at count 3 report position 2 and say the line has 1 field
        // after its word and 4 are needed.
        throw FieldError(AutomationError::SubscriptOutOfRange(), fields.size(),
                         "is missing: the line has " + std::to_string(fields.size() - 1) + " fields after its word, " +
                             std::to_string(command.RequiredFields()) + " are needed");
    }
}

}  // namespace

std::string_view CutAtCharacter(std::string_view text, size_t most) {
    if (text.size() <= most) return text;
    // A character of UTF-8 is a lead byte and at most three continuation bytes (10xxxxxx).
    size_t end = most;
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    return text.substr(0, end);
}

std::string QuotedField(std::string_view whole) {
    constexpr size_t kLongest = 40;
    const std::string_view text = CutAtCharacter(whole, kLongest);
    std::string shown = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else if (text.substr(i, 3) == "\xEF\xBB\xBF") {
            // A byte-order mark is invisible; say it is there.
            shown += "\\uFEFF";
            i += 2;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (text.size() < whole.size()) shown += "...";
    return shown + "\"";
}

LineValues::LineValues(const CommandEntry& command, std::vector<std::string>& fields)
    : m_command(&command), m_fields(&fields), m_values(command.fields.size() + 1) {}

size_t LineValues::IndexOf(std::string_view name) const {
    const size_t index = m_command->IndexOf(name);
    // A handler asking for a field its entry lacks is a fault of the table.
    if (index == 0) throw AutomationError(51, "Internal error: " + std::string(m_command->word) + " has no field " + std::string(name));
    return index;
}

const LineValues::Value& LineValues::ValueAt(size_t index) const {
    const Value& value = m_values.at(index);
    // A stored failure surfaces only here, when a handler reads that field. An index past the
    // slots makes at() throw std::out_of_range.
    if (value.failure) throw *value.failure;
    return value;
}

// Returns false, without throwing, for an absent optional field and for any index beyond the
// entry's rules.
bool LineValues::Has(size_t index) const { return index < m_values.size() && m_values[index].present; }

double LineValues::Real(size_t index) const { return ValueAt(index).real; }

int16_t LineValues::Whole(size_t index) const { return ValueAt(index).whole; }

LineValues ReadLine(const CommandEntry& command, std::vector<std::string>& fields, const PictureFetch& fetch) {
    LineValues line(command, fields);
    // The word counts as one, so required is the needed size of the vector.
    const size_t required = 1 + command.RequiredFields();
    // AllFirst checks the whole count before any field is read. Other commands fail at the first
    // missing required field in the loop below.
    if (command.counting == Counting::AllFirst) RequireFields(command, fields, required);
    for (size_t index = 1; index <= command.fields.size(); ++index) {
        const FieldRule& rule = command.fields[index - 1];
        LineValues::Value& value = line.m_values[index];
        if (rule.optional) {
            // An optional field is read only when it is the line's last. With its rule at index 5,
            // a line of six fields reads it and a line of seven skips it.
            if (fields.size() != index + 1) continue;
        } else {
            RequireFields(command, fields, index + 1);
        }
        value.present = true;
        std::string& text = fields[index];
        switch (rule.kind) {
            case FieldKind::Inches:
            case FieldKind::Degrees:
                value.real = Converted(text, index, rule, [](const std::string& t) { return automation::TextToDouble(t); });
                break;
            case FieldKind::Whole:
            case FieldKind::ColourPart:
                value.whole = Converted(text, index, rule, [](const std::string& t) { return automation::TextToInt16(t); });
                break;
            case FieldKind::Flag:
                try {
                    value.whole = Converted(text, index, rule, [](const std::string& t) { return automation::TextToInt16(t); });
                } catch (const FieldError& e) {
                    // The failure is stored, not thrown, so the line still draws, and only a
                    // handler that reads this flag as a number fails.
                    value.failure = e;
                }
                break;
            case FieldKind::Attachment:
                if (!IsWebUrl(text)) {
                    value.failure = FieldError(AutomationError::FileNotFound(), index,
                                               QuotedField(text) + " is not an http or https URL: the PDF skips it");
                }
                break;
            case FieldKind::Picture:
                value.file = fetch(text);
                // For PictureFirst commands the fetch runs before the count check, so a picture is
                // fetched even for a line that then proves short.
                if (command.counting == Counting::PictureFirst) RequireFields(command, fields, required);
                break;
            case FieldKind::Text:
            case FieldKind::Unread:
                break;
        }
        // Most text holds no escape: it stays where it is, uncopied.
        if (rule.escapes && text.find('%') != std::string::npos) text = UnescapeText(text);
        // Only the first stored failure becomes the line's pending one.
        if (value.failure && !line.m_pending) line.m_pending = value.failure;
    }
    return line;
}

}  // namespace tessera::render
