/*
 * Reads single fields of a split command line, where fields[0] is the command's word and field
 * numbers count from 1 after it. Every reader first checks that the field exists, so a short line
 * fails with a FieldError carrying the subscript-out-of-range error and the first missing
 * position. A number reader then runs its conversion through Converted, which turns an overflow
 * into an out-of-range reason and any other failure into a not-a-number reason. ReadAsKind runs
 * the reader that suits a field kind and drops the value, so checking a line raises the same
 * FieldError that drawing it would.
 */
#include "pagecontrol/render/field_readers.h"

#include <algorithm>
#include <cstdio>

#include "platform/automation/conversions.h"
#include "platform/settings/settings.h"

namespace tessera::render {
namespace {

using automation::AutomationError;

// When the other decimal separator would have made it a number, the
// setting is the likely cause.
std::string SeparatorHint(std::string_view text) {
    // Example with separator '.': swapping ',' for '.' turns "1,5" into "1.5", which parses, so
    // the hint is added. "a,b" still fails after the swap and gets no hint, and text holding no
    // ',' returns at once.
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

// Runs a conversion of field index, turning its failure into a FieldError.
template <typename F>
auto Converted(const std::vector<std::string>& fields, size_t index, const char* range, F&& convert) {
    const std::string& text = FieldText(fields, index);
    try {
        return convert(text);
    } catch (const AutomationError& e) {
        if (e.Number() == AutomationError::Overflow().Number()) {
            throw FieldError(e, index, QuotedField(text) + " is out of range: " + range);
        }
        throw FieldError(e, index, QuotedField(text) + " is not a number" + SeparatorHint(text));
    }
}

}  // namespace

std::string_view CutAtCharacter(std::string_view text, size_t most) {
    if (text.size() <= most) return text;
    // A character of UTF-8 is a lead byte and at most three continuation bytes (10xxxxxx).
    size_t end = most;
    // The byte at end is the first one dropped; while it is a continuation byte the cut moves
    // back, at most three times. Example: with most 40 and a two-byte character at bytes 39 and
    // 40, the cut lands at 39 and keeps neither byte.
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
    return text.substr(0, end);
}

std::string QuotedField(std::string_view whole) {
    constexpr size_t kLongest = 40;
    const std::string_view text = CutAtCharacter(whole, kLongest);
    std::string shown = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Control bytes show as hex, so a tab shows as \x09.
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else if (text.substr(i, 3) == "\xEF\xBB\xBF") {
            // A byte-order mark is invisible; say it is there.
            shown += "\\uFEFF";
            // Together with the loop's own step, this skips all three bytes of the mark.
            i += 2;
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (text.size() < whole.size()) shown += "...";
    return shown + "\"";
}

void RequireFields(const std::vector<std::string>& fields, size_t count) {
    if (fields.size() < count) {
        // Example: fields {"Line","1","2"} with count 5 fail at position 3, and the message says
        // the line has 2 fields after its word and 4 are needed.
        throw FieldError(AutomationError::SubscriptOutOfRange(), fields.size(),
                         "is missing: the line has " + std::to_string(fields.size() - 1) +
                             " fields after its word, " + std::to_string(count - 1) + " are needed");
    }
}

const std::string& FieldText(const std::vector<std::string>& fields, size_t index) {
    RequireFields(fields, index + 1);
    return fields[index];
}

double ReadReal(const std::vector<std::string>& fields, size_t index) {
    return Converted(fields, index, "a real number", [](const std::string& t) { return automation::TextToDouble(t); });
}

float ReadSingle(const std::vector<std::string>& fields, size_t index) {
    return Converted(fields, index, "-3.4e38 to 3.4e38", [](const std::string& t) { return automation::TextToSingle(t); });
}

int16_t ReadWhole(const std::vector<std::string>& fields, size_t index) {
    return Converted(fields, index, "-32768 to 32767", [](const std::string& t) { return automation::TextToInt16(t); });
}

void ReadAsKind(FieldKind kind, const std::vector<std::string>& fields, size_t index) {
    switch (kind) {
        case FieldKind::Inches:
        case FieldKind::Degrees:
            ReadReal(fields, index);
            return;
        case FieldKind::Whole:
        case FieldKind::ColourPart:
            ReadWhole(fields, index);
            return;
        case FieldKind::Text:
        case FieldKind::Picture:
        case FieldKind::Attachment:
        case FieldKind::Unread:
            FieldText(fields, index);
            return;
    }
}

}  // namespace tessera::render
