/*
 * Builds the report language's command table from small field-rule helpers and serves it. Commands
 * builds the table once, and FindCommand scans it in order. Each entry answers questions about its
 * own fields by 1-based position. A field's kind sets its default range: whole numbers, colour
 * parts and flags fail outside 16 bits, and every other kind takes any real.
 */
#include "pagecontrol/render/command_table.h"

#include <cctype>

#include "pagecontrol/check/line_checks.h"
#include "pagecontrol/host/tessera_ctrl.h"

namespace tessera::render {
namespace {

// Only Whole, ColourPart and Flag get the 16-bit range; every other kind, the text kinds included,
// gets the real range.
constexpr Range RangeOf(FieldKind kind) {
    return kind == FieldKind::Whole || kind == FieldKind::ColourPart || kind == FieldKind::Flag ? kSixteenBits : kAnyReal;
}

using K = FieldKind;

// Field is required and Optional may be left off, both taking their kind's range; Escaped is a
// required Text field whose escapes are resolved.
constexpr FieldRule Field(std::string_view name, FieldKind kind) { return {name, kind, false, false, RangeOf(kind)}; }
constexpr FieldRule Optional(std::string_view name, FieldKind kind) { return {name, kind, true, false, RangeOf(kind)}; }
constexpr FieldRule Escaped(std::string_view name) { return {name, K::Text, false, true, kAnyReal}; }

std::vector<FieldRule> Colour() {
    return {Field("red", K::ColourPart), Field("green", K::ColourPart), Field("blue", K::ColourPart)};
}

// A box and its colour, as Rect, FillRect and the rounded ones begin.
std::vector<FieldRule> Box(std::vector<FieldRule> between = {}) {
    std::vector<FieldRule> fields = {Field("x", K::Inches), Field("y", K::Inches), Field("width", K::Inches),
                                     Field("height", K::Inches)};
    // Extra fields go after the four box measures and before the colour, so RoundRect reads x, y,
    // width, height, rx, ry, red, green, blue.
    fields.insert(fields.end(), between.begin(), between.end());
    for (const FieldRule& part : Colour()) fields.push_back(part);
    return fields;
}

// Puts one rule at the end of a copy; used for the optional line width, since an optional field is
// read only as the last one.
std::vector<FieldRule> With(std::vector<FieldRule> fields, FieldRule last) {
    fields.push_back(last);
    return fields;
}

}  // namespace

std::vector<CommandEntry> BuildCommands() {
    const FieldRule lineWidth = Optional("line width", K::Inches);
    const std::vector<FieldRule> corners = {Field("rx", K::Inches), Field("ry", K::Inches)};
    using C = Counting;
    // Text alone keeps the default FieldByField counting, Image fetches its picture before
    // counting, and PDFReport alone brings pages of its own.
    return {
        {"Text", &TesseraCtrl::Text,
         {Escaped("text"), Field("x", K::Inches), Field("y", K::Inches), Optional("align", K::Whole)}},
        {"Color", &TesseraCtrl::Color, Colour(), C::AllFirst},
        {"Font", &TesseraCtrl::Font,
         {Field("face", K::Text), Field("bold", K::Flag), Field("size", K::Whole), Optional("angle", K::Degrees)},
         C::AllFirst, false, check::FontInstalled},
        {"Image", &TesseraCtrl::Image,
         {Field("url", K::Picture), Field("x", K::Inches), Field("y", K::Inches), Field("width", K::Inches),
          Field("height", K::Inches)},
         C::PictureFirst},
        {"FillRect", &TesseraCtrl::FillRect, Box(), C::AllFirst},
        {"Line", &TesseraCtrl::Line,
         With({Field("x1", K::Inches), Field("y1", K::Inches), Field("x2", K::Inches), Field("y2", K::Inches),
               Field("red", K::ColourPart), Field("green", K::ColourPart), Field("blue", K::ColourPart)},
              lineWidth),
         C::AllFirst},
        {"Rect", &TesseraCtrl::Rect, With(Box(), lineWidth), C::AllFirst},
        {"RoundRect", &TesseraCtrl::RoundRect, With(Box(corners), lineWidth), C::AllFirst},
        {"FillRoundRect", &TesseraCtrl::FillRoundRect, Box(corners), C::AllFirst},
        {"BarCode", &TesseraCtrl::BarCode,
         {Field("data", K::Text), Field("x", K::Inches), Field("y", K::Inches), Field("unused", K::Unread),
          Field("height", K::Inches)},
         C::AllFirst, false, check::Code39Data},
        {"2D", &TesseraCtrl::TwoD,
         {Field("x", K::Inches), Field("y", K::Inches), Field("width", K::Inches), Field("height", K::Inches),
          Field("columns", K::Whole), Field("level", K::Whole), Field("showcapacity", K::Whole),
          Field("compact", K::Whole), Field("rows", K::Whole), Escaped("caption"), Escaped("data")},
         C::AllFirst, false, check::TwoDEncodes},
        {"PDFReport", &TesseraCtrl::PDFReport, {Field("url", K::Attachment)}, C::AllFirst, true},
    };
}

const std::vector<CommandEntry>& Commands() {
    // Built on the first call and kept for the program's life, so the pointers FindCommand hands
    // out stay valid.
    static const std::vector<CommandEntry> commands = BuildCommands();
    return commands;
}

const CommandEntry* FindCommand(std::string_view word) {
    for (const CommandEntry& command : Commands()) {
        // Each word appears once in the table, so the first exact match (case included) is the
        // only one; "text" finds nothing.
        if (command.word == word) return &command;
    }
    return nullptr;
}

std::string_view KindName(FieldKind kind) {
    switch (kind) {
        case K::Inches: return "inches";
        case K::Degrees: return "degrees";
        case K::Whole: return "whole number";
        case K::ColourPart: return "colour part";
        case K::Flag: return "flag";
        case K::Text: return "text";
        case K::Picture: return "picture address";
        case K::Attachment: return "attachment address";
        case K::Unread: return "not read";
    }
    // Reached only for a value outside the named kinds, such as a cast integer.
    return "";
}

size_t CommandEntry::RequiredFields() const {
    size_t count = 0;
    // Rect has seven required fields and an optional line width, so this gives 7.
    for (const FieldRule& field : fields) count += field.optional ? 0 : 1;
    return count;
}

bool FailsOnlyInPdf(FieldKind kind) { return kind == K::Flag || kind == K::Attachment; }

size_t CommandEntry::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        // Positions start at 1 so that 0 can mean no such field; for Line, "x2" gives 3.
        if (fields[i].name == name) return i + 1;
    }
    return 0;
}

const FieldRule* CommandEntry::Field(size_t index) const {
    // Index 0 and anything past the last field give null; Field(1) is the first rule.
    return index >= 1 && index <= fields.size() ? &fields[index - 1] : nullptr;
}

std::string CommandEntry::Signature() const {
    std::string signature(word);
    for (const FieldRule& field : fields) {
        std::string shown;
        // Spaces become underscores and letters upper case, so "line width" shows as LINE_WIDTH.
        for (char c : field.name) shown += c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // An optional field is bracketed together with its caret, as in Rect's trailing
        // [^LINE_WIDTH].
        signature += field.optional ? "[^" + shown + "]" : "^" + shown;
    }
    return signature;
}

}  // namespace tessera::render
