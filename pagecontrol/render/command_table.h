#pragma once
// The report language in one place: every command word, the handler that
// draws it, its fields and whether it may put something on a page. The
// renderer dispatches through this table, the report checker judges lines by
// it, and tests hold docs/commands.md and the fuzz dictionaries to it. A new
// command word is one entry here plus its handler and its documentation.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {
class TesseraCtrl;
}

namespace tessera::render {

enum class FieldKind {
    Inches,      // a real number, a position or size on the page
    Degrees,     // a real number, an angle
    Whole,       // a 16-bit whole number, rounded
    ColourPart,  // a 16-bit whole number, 0 to 255
    Text,        // any text
    Picture,     // the address of a picture: a URL, or a path in the report's folder
    Attachment,  // the http or https URL of a PDF attachment
    Unread,      // kept for its place only
};

// How a kind is named in messages and in the documentation.
std::string_view KindName(FieldKind kind);

struct FieldRule {
    std::string_view name;  // as messages show it: "y", "line width"
    FieldKind kind;
    bool optional = false;  // read only when it is the line's last field
    bool escapes = false;   // its "%" escapes are resolved
};

using Handler = void (TesseraCtrl::*)(std::vector<std::string>&);

struct CommandEntry {
    std::string_view word;
    Handler handler;
    std::vector<FieldRule> fields;  // fields 1 onwards, by position
    // True for a command that puts ink on the page it is drawn on; Font and
    // Color only choose what later lines draw with, and PDFReport brings
    // pages of its own.
    bool mayDraw;
    // True where the handler wants every required field before it reads
    // any: a short line then fails on its count, not on its first gap.
    bool needsAllFirst = false;

    // The fields a line must have after its word.
    size_t RequiredFields() const;
    // The field at a 1-based position; null past the last.
    const FieldRule* Field(size_t index) const;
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
