#pragma once
// The report language in one place: every command word, the handler that
// draws it, and how its line is read: its fields, their kinds and ranges,
// and when a short line fails. Drawing reads each line by its entry into
// typed values (line_values.h) before the handler runs, the report checker
// reads it the same way and runs the entry's deeper check, and tests hold
// docs/commands.md and the fuzz dictionaries to the table. A new command
// word is one entry here plus its handler and its documentation.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {
class TesseraCtrl;
}

namespace tessera::render {

class LineValues;
class LineCheck;

enum class FieldKind {
    Inches,      // a real number, a position or size on the page
    Degrees,     // a real number, an angle
    Whole,       // a 16-bit whole number, rounded
    ColourPart,  // a 16-bit whole number; 0 to 255 draw, above 255 counts as 255
    Flag,        // "1" is on, any other text off; the PDF writer reads it as a whole number
    Text,        // any text
    Picture,     // the address of a picture: a URL, or a path in the report's folder
    Attachment,  // the http or https URL of a PDF attachment; only a PDF run reads it
    Unread,      // kept for its place only
};

// How a kind is named in messages and in the documentation.
std::string_view KindName(FieldKind kind);
// True for the kinds whose reading fails only where a PDF is made: a Flag
// that is no number, an Attachment that is no web address. Screen and paper
// take any text there.
bool FailsOnlyInPdf(FieldKind kind);

// The values a number field takes; outside them it fails with 6.
struct Range {
    double lowest;
    double highest;
};
inline constexpr Range kSixteenBits{-32768, 32767};
// A real number's own range; a position's is the target's.
inline constexpr Range kAnyReal{-1.79769313486231e308, 1.79769313486231e308};

struct FieldRule {
    std::string_view name;  // as messages show it: "y", "line width"
    FieldKind kind;
    bool optional = false;  // read only when it is the line's last field
    bool escapes = false;   // its "%" escapes are resolved before anyone reads it
    Range range = kAnyReal;
};

// When a short line fails, as each word's drawing has always read it.
enum class Counting {
    // Each field fails when it is reached: a short line fails at its
    // first missing field, after the fields before it were read.
    FieldByField,
    // Every required field before any is read: a short line fails on its count.
    AllFirst,
    // The picture (the first field) is fetched first, then the line is
    // counted: a short line with a missing picture fails on the picture.
    PictureFirst,
};

using Handler = void (TesseraCtrl::*)(LineValues&);
// What only a closer look finds: a font that is not installed, data a
// symbol cannot hold. Fails as drawing would, or warns through check.
using DeeperCheck = void (*)(const LineValues& line, LineCheck& check);

struct CommandEntry {
    std::string_view word;
    Handler handler;
    std::vector<FieldRule> fields;  // fields 1 onwards, by position
    Counting counting = Counting::FieldByField;
    // True for a word that brings pages of its own (PDFReport's attachment):
    // it does not open the PDF part that other lines draw into.
    bool bringsPages = false;
    DeeperCheck check = nullptr;

    // The fields a line must have after its word.
    size_t RequiredFields() const;
    // The field at a 1-based position; null past the last.
    const FieldRule* Field(size_t index) const;
    // The 1-based position of the field named so; 0 for none.
    size_t IndexOf(std::string_view name) const;
    // The line as the documentation writes it: "Text^TEXT^X^Y[^ALIGN]".
    std::string Signature() const;
};

// Every command word, in the order a page's lines are compared against them.
const std::vector<CommandEntry>& Commands();
// The entry of a command word (compared exactly); null for an unknown word.
const CommandEntry* FindCommand(std::string_view word);

// Filled in by the table's own file, which may name the control's handlers.
std::vector<CommandEntry> BuildCommands();

}  // namespace tessera::render
