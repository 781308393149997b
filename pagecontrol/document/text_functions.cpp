/*
 * Splits command lines at "^" into fields, picks and counts fields by any delimiter, undoes "%"
 * escapes, and trims text at a NUL or drops its quotes. Positions and counts are capped at 32767,
 * and going past that cap throws Overflow. The two SplitFields overloads share one loop: the
 * returning form fills a fresh vector through the one that reuses the caller's vector.
 */
#include "pagecontrol/document/text_functions.h"

#include <algorithm>
#include <cstring>

#include "platform/automation/automation_error.h"

namespace tessera {
namespace {

using automation::AutomationError;

// The largest 1-based position or count the functions can hold.
constexpr size_t kLimit = 32767;

// A delimiter found at 0-based index `found`: its own 1-based position and
// the one the next search resumes from must both fit.
void CheckPositions(size_t found, size_t delimiterSize) {
    // Example: a one-character delimiter at index 32765 gives 32765 + 1 + 1 = 32767 and passes; at
    // index 32766 the sum is 32768 and throws.
    if (found + 1 + delimiterSize > kLimit) throw AutomationError::Overflow();
}

char EscapedCharacter(std::string_view code, bool& known) {
    known = true;
    if (code == "34") return '\\';
    if (code == "94") return '^';
    if (code == "37") return '%';
    if (code == "10") return '\n';
    if (code == "13") return '\r';
    known = false;
    return 0;
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    SplitFields(line, fields);
    return fields;
}

void SplitFields(std::string_view line, std::vector<std::string>& fields) {
    // Strings left from an earlier line keep their room: assigning reuses it.
    size_t index = 0;
    size_t start = 0;
    // At most kMostFields fields are made; once that many exist, the text after the last one's "^"
    // is dropped. An empty line gives one empty field, and "a^^b" gives "a", "" and "b".
    while (index < kMostFields) {
        const void* hit = std::memchr(line.data() + start, '^', line.size() - start);
        const size_t end = hit == nullptr ? line.size() : static_cast<size_t>(static_cast<const char*>(hit) - line.data());
        const std::string_view field = line.substr(start, end - start);
        if (index < fields.size()) {
            fields[index].assign(field);
        } else {
            fields.emplace_back(field);
        }
        ++index;
        if (hit == nullptr) break;
        start = end + 1;
    }
    // Shrinking drops fields left over from an earlier, longer line.
    if (fields.size() > index) fields.resize(index);
}

std::string GetField(std::string_view text, std::string_view delimiter, int16_t n) {
    // Empty text, n below 1 or an empty delimiter answer an empty string, not an error.
    if (text.empty() || n < 1 || delimiter.empty()) return {};
    // Close the last field like the others; a delimiter may straddle the join.
    std::string closed;
    closed.reserve(text.size() + delimiter.size());
    closed.append(text).append(delimiter);
    const std::string_view all(closed);

    size_t position = 0;
    size_t fieldStart = 0;
    size_t fieldEnd = 0;
    // Example: "a,b,c" becomes "a,b,c,"; for n = 2, pass 1 finds index 1 and moves to 2, and pass
    // 2 finds index 3, giving "b". For n = 4 no fourth delimiter exists, so the answer is empty.
    for (int i = 1; i <= n; ++i) {
        fieldStart = position;
        const size_t found = all.find(delimiter, position);
        if (found == std::string_view::npos) return {};
        CheckPositions(found, delimiter.size());
        fieldEnd = found;
        position = found + delimiter.size();
    }
    return std::string(all.substr(fieldStart, fieldEnd - fieldStart));
}

int16_t CountFields(std::string_view text, std::string_view delimiter) {
    // An empty delimiter would be found at every position without advancing.
    if (delimiter.empty()) throw AutomationError::InvalidCall();
    // The count starts at 1, so text without the delimiter, an empty text included, holds one
    // field.
    size_t count = 1;
    size_t position = 0;
    while (true) {
        const size_t found = text.find(delimiter, position);
        if (found == std::string_view::npos) break;
        CheckPositions(found, delimiter.size());
        if (++count > kLimit) throw AutomationError::Overflow();
        position = found + delimiter.size();
    }
    return static_cast<int16_t>(count);
}

std::string UnescapeText(std::string_view text) {
    size_t percent = text.find('%');
    if (percent == std::string_view::npos) return std::string(text);
    // The count is not used; the call throws Overflow before any output is built when a "%" lies
    // past the cap or there are too many of them.
    CountFields(text, "%");

    std::string result(text.substr(0, percent));
    result.reserve(text.size());
    while (percent != std::string_view::npos) {
        const size_t pieceStart = percent + 1;
        const size_t next = text.find('%', pieceStart);
        const std::string_view piece =
            text.substr(pieceStart, next == std::string_view::npos ? std::string_view::npos : next - pieceStart);
        // The code is up to two characters after the "%". An unknown code is kept without its "%":
        // "%xy z" gives "xy z". A "%" at the very end adds nothing.
        const std::string_view code = piece.substr(0, 2);
        bool known = false;
        const char c = EscapedCharacter(code, known);
        if (known) {
            result += c;
        } else {
            result.append(code);
        }
        result.append(piece.substr(code.size()));
        percent = next;
    }
    return result;
}

std::string TrimAtNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

std::string StripQuotes(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // Only spaces are trimmed, and one pair of quotes is removed: `  "ab" ` gives ab.
    if (text.front() == '"' && text.back() == '"') {
        // One character cannot lose both its first and its last.
        if (text.size() < 2) throw AutomationError::InvalidCall();
        text = text.substr(1, text.size() - 2);
    }
    return std::string(text);
}

}  // namespace tessera
