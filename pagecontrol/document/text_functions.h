#pragma once
// The small text functions the command handlers share: fields of a line,
// fields of a delimited text, the "%" escapes, and tidying of platform texts.
//
// GetField, CountFields and UnescapeText keep character positions in 16
// bits, as the report format has always assumed: a delimiter found at, or a
// search resumed from, a 1-based position past 32767, or a count past 32767,
// fails with an overflow error (6). Texts without the delimiter are never
// limited.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

// The most fields a line keeps: far more than any command word reads (a
// test holds the command table to it), so a line of more acts as one of this
// many, and a line of millions of "^" costs no more memory than its text.
inline constexpr size_t kMostFields = 256;

// A command line cut at every "^": one field more than there are "^", the
// first kMostFields of them kept, the rest dropped. Field 0 is the command
// word. No length limit.
std::vector<std::string> SplitFields(std::string_view line);
// The same into a list the caller keeps, reusing its strings' room.
void SplitFields(std::string_view line, std::vector<std::string>& fields);

// Field n (1-based) of text, fields closed by delimiter; empty for an empty
// text, for n < 1, for n past the last field and for an empty delimiter.
std::string GetField(std::string_view text, std::string_view delimiter, int16_t n);

// 1 plus the number of non-overlapping occurrences of delimiter in text; an
// empty text has 1 field. An empty delimiter fails with 5.
int16_t CountFields(std::string_view text, std::string_view delimiter);

// Resolves the "%" escapes: %34 "\", %94 "^", %37 "%", %10 line feed,
// %13 carriage return; any other code (the at most two characters after a
// "%", never past the next "%" or the end) stands for itself. A text with a
// "%" is counted with CountFields first, so its limits apply.
std::string UnescapeText(std::string_view text);

// The text before its first NUL character.
std::string TrimAtNul(std::string_view text);

// Without leading and trailing spaces, then without one pair of surrounding
// double quotes. A lone double quote fails with 5.
std::string StripQuotes(std::string_view text);

}  // namespace tessera
