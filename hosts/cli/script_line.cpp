/*
 * Splits one host-script line into a method name and a list of string or number arguments, and the
 * parsing depends on no locale. A Reader walks the line with a single position; ParseScriptLine
 * calls its Name, Quoted and Number methods in turn and marks the line Skip, Call or SyntaxError.
 * A SyntaxError result still carries whatever name and arguments were read before the fault, so
 * the caller can name the method it failed on.
 */
#include "hosts/cli/script_line.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace cli {
namespace {

// '\r' counts as blank, so lines from files with CRLF endings parse like any others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Past the end, Peek returns '\0', which no character test accepts, so the scanning loops stop
    // without bounds checks of their own.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    void Next() { ++m_pos; }

    std::string Name() {
        size_t start = m_pos;
        // On a non-name character the position does not move and the empty result tells the caller
        // no name was there.
        if (!IsNameStart(Peek())) return {};
        while (!AtEnd() && IsNameChar(Peek())) Next();
        return std::string(m_text.substr(start, m_pos - start));
    }

    // "text" with \" and \\; any other backslash stays as written, so paths
    // like "C:\temp" read as they look.
    std::optional<std::string> Quoted() {
        Next();  // the opening quote
        std::string out;
        while (!AtEnd()) {
            char c = Peek();
            Next();
            if (c == '"') return out;
            // Example: "say \"hi\"" reads as say "hi", while "C:\temp" keeps its backslash because
            // 't' follows it.
            if (c == '\\' && (Peek() == '"' || Peek() == '\\')) {
                out += Peek();
                Next();
                continue;
            }
            out += c;
        }
        return std::nullopt;  // no closing quote
    }

    // A script literal: [+-]digits[.digits]. Source text always uses '.',
    // whatever the regional separator, and reads the same on every machine.
    // Whole numbers become 16-bit or 32-bit integers when they fit.
    std::optional<automation::Variant> Number() {
        size_t start = m_pos;
        if (Peek() == '+' || Peek() == '-') Next();
        size_t digits = m_pos;
        while (IsDigit(Peek())) Next();
        bool whole = true;
        if (Peek() == '.') {
            whole = false;
            Next();
            while (IsDigit(Peek())) Next();
        }
        std::string_view text = m_text.substr(start, m_pos - start);
        // Rejects "", "+", "-", "." and "-.", which have no digit. "5." and ".5" are accepted and
        // read as doubles.
        if (m_pos == digits || (m_pos == digits + 1 && !whole)) return std::nullopt;  // no digit at all
        // from_chars accepts a leading '-' but not a '+', so the '+' is dropped first.
        if (!text.empty() && text[0] == '+') text.remove_prefix(1);
        if (whole) {
            int64_t value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size()) {
                // Example: "300" becomes a 16-bit integer and "70000" a 32-bit one. "5000000000",
                // or a digit string too long for int64, falls through and is read as a double.
                if (value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
                    return automation::Variant(static_cast<int16_t>(value));
                }
                if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
                    return automation::Variant(static_cast<int32_t>(value));
                }
            }
        }
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return automation::Variant(value);
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

ScriptLine ParseScriptLine(std::string_view line) {
    ScriptLine result;
    Reader reader(line);
    reader.SkipBlanks();
    // A ' as the first non-blank character marks a comment line.
    if (reader.AtEnd() || reader.Peek() == '\'') return result;

    result.method = reader.Name();
    result.kind = ScriptLine::Kind::SyntaxError;
    // A line that does not begin with a name, such as "1, 2", is a syntax error with an empty
    // method.
    if (result.method.empty()) return result;
    // The name must end at a blank or the end of the line.
    if (!reader.AtEnd() && !IsBlank(reader.Peek())) return result;
    reader.SkipBlanks();
    if (reader.AtEnd()) {
        result.kind = ScriptLine::Kind::Call;
        return result;
    }
    // Arguments are separated by commas. A trailing comma, as in "Go 1,", reaches the end of the
    // line where Number finds no digit, so the line is a syntax error.
    for (;;) {
        reader.SkipBlanks();
        std::optional<automation::Variant> arg;
        if (reader.Peek() == '"') {
            // An unterminated quote leaves arg empty, which makes the line a syntax error.
            if (auto text = reader.Quoted()) arg = automation::Variant(std::move(*text));
        } else {
            arg = reader.Number();
        }
        if (!arg) return result;
        result.args.push_back(std::move(*arg));
        reader.SkipBlanks();
        if (reader.AtEnd()) break;
        if (reader.Peek() != ',') return result;
        reader.Next();
    }
    result.kind = ScriptLine::Kind::Call;
    return result;
}

}  // namespace cli
