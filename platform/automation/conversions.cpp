/*
 * Reads numbers from text and writes them back with the regional decimal separator, and narrows
 * doubles to whole and single types with overflow checks. Text goes through CheckedNumber for its
 * shape, is copied and rewritten only when from_chars cannot read it as it stands, and is parsed
 * once; the narrower text readers all pass through TextToDouble and then the rounding helpers. The
 * separator is read from the current settings on each call, so a change takes effect on the next
 * conversion.
 */
#include "platform/automation/conversions.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace automation {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape of a decimal number and gives it without its blanks.
// `plain` tells whether from_chars reads it as it stands: it takes no '+'
// and only '.' as separator.
std::string_view CheckedNumber(std::string_view text, char separator, bool& plain) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    // With ',' as separator, " +1,5e3 " trims to "+1,5e3" and plain ends false at both the '+' and
    // the ','; the trimmed view is what the caller gets.
    plain = true;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '+') plain = false;
        ++i;
    }
    // digits counts both sides of the separator, so "5." and ",5" pass while a lone sign or
    // separator is a type mismatch.
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) { ++i; ++digits; }
    if (i < text.size() && text[i] == separator) {
        if (separator != '.') plain = false;
        ++i;
        while (i < text.size() && IsDigit(text[i])) { ++i; ++digits; }
    }
    if (digits == 0) throw AutomationError::TypeMismatch();
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < text.size() && IsDigit(text[i])) { ++i; ++expDigits; }
        if (expDigits == 0) throw AutomationError::TypeMismatch();
    }
    // Anything left over fails: under '.' the text "1,5" stops at the ',' and throws here.
    if (i != text.size()) throw AutomationError::TypeMismatch();
    return text;
}

// A checked number with '.' as separator and no leading '+', so that the C
// library parses it the same under any process locale.
std::string Rewritten(std::string_view number, char separator) {
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::string out(number);
    // Only the first separator is replaced; CheckedNumber lets at most one through.
    if (const size_t at = out.find(separator); at != std::string::npos && separator != '.') out[at] = '.';
    return out;
}

}  // namespace

double TextToDouble(std::string_view text) {
    // Every field of every report line comes here: most need no copy.
    const char separator = settings::Current().decimalSeparator;
    bool plain = true;
    const std::string_view checked = CheckedNumber(text, separator, plain);
    // rewritten must outlive normal, which may point into it.
    const std::string rewritten = plain ? std::string() : Rewritten(checked, separator);
    const std::string_view normal = plain ? checked : std::string_view(rewritten);
    double value = 0;
    auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // from_chars reports both too large and too small magnitudes this way; strtod tells them
    // apart, giving infinity only for the too large. So "1e400" throws overflow while "1e-400"
    // returns a value at or near zero.
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; only a too large magnitude is an overflow.
        errno = 0;
        value = std::strtod(std::string(normal).c_str(), nullptr);
        if (std::isinf(value)) throw AutomationError::Overflow();
        return value;
    }
    if (ec != std::errc() || ptr != normal.data() + normal.size()) throw AutomationError::TypeMismatch();
    return value;
}

float TextToSingle(std::string_view text) { return ToSingle(TextToDouble(text)); }
int16_t TextToInt16(std::string_view text) { return RoundToInt16(TextToDouble(text)); }
int32_t TextToInt32(std::string_view text) { return RoundToInt32(TextToDouble(text)); }

int16_t RoundToInt16(double value) {
    if (!std::isfinite(value)) throw AutomationError::Overflow();
    // 2.5 becomes 2 and 3.5 becomes 4; in the int16 range 32767.4 passes, while 32767.5 rounds to
    // 32768 and overflows.
    const double r = std::nearbyint(value);  // the default rounding mode: ties to even
    if (r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) {
        throw AutomationError::Overflow();
    }
    return static_cast<int16_t>(r);
}

int32_t RoundToInt32(double value) {
    if (!std::isfinite(value)) throw AutomationError::Overflow();
    const double r = std::nearbyint(value);
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) {
        throw AutomationError::Overflow();
    }
    return static_cast<int32_t>(r);
}

float ToSingle(double value) {
    // NaN passes through as a float NaN, not as an overflow, unlike the whole-number conversions.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > std::numeric_limits<float>::max()) throw AutomationError::Overflow();
    return static_cast<float>(value);
}

std::string NumberToText(double value) {
    // Whole values below 1e15 in magnitude print as integers, so 3.0 gives "3" with no separator;
    // NaN fails this test because it never equals itself.
    if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // If to_chars fails, the text is empty.
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    const char separator = settings::Current().decimalSeparator;
    for (char& c : text) {
        // to_chars always writes '.', so that is the only character swapped: 0.5 with ',' as
        // separator gives "0,5".
        if (c == '.') c = separator;
    }
    return text;
}

std::string NumberToText(int32_t value) { return std::to_string(value); }

}  // namespace automation
