#pragma once
// The number rules of report fields and automation arguments: text is read
// with the decimal separator of the regional settings, conversions to whole
// numbers round to nearest with ties to even, and failures raise the
// automation errors a script would see (13 type mismatch, 6 overflow).

#include <cstdint>
#include <string>
#include <string_view>

namespace automation {

// Text to number. Leading and trailing blanks are allowed; anything else that
// is not a decimal number (optional sign, digits, the regional decimal
// separator, optional exponent) is a type mismatch.
double TextToDouble(std::string_view text);
float TextToSingle(std::string_view text);
int16_t TextToInt16(std::string_view text);
int32_t TextToInt32(std::string_view text);

// Whole numbers from real ones: nearest, ties to even; out of range is an
// overflow, as is a value that is not finite.
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
float ToSingle(double value);  // overflow when beyond the single range

// Numbers to text as a script would print them: whole numbers plainly, reals
// in the shortest form that reads back the same, with the regional separator.
std::string NumberToText(double value);
std::string NumberToText(int32_t value);

}  // namespace automation
