/*
 * Tests the automation conversions between text and numbers and the dispatch table. A parameter
 * table checks how TextToInt16 rounds, including blanks, signs, exponents and bare decimal points.
 * Further tests check the automation error numbers that failures raise: 13 for each case of text
 * that does not parse, and 6 for each value beyond its type's range. They also check that the
 * decimal separator follows the regional setting, and that dispatch names match regardless of case
 * and argument counts are enforced.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/automation/dispatch.h"
#include "platform/settings/settings.h"
#include "tests/support/error_of.h"

using namespace automation;

namespace {

struct Int16Case {
    std::string text;
    int16_t expected;
};

// Lets gtest name a failing row by its input text.
void PrintTo(const Int16Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TextToInt16Test : public ::testing::TestWithParam<Int16Case> {};

// Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2. Below zero it is the same:
// -2.5 gives -2 and -3.5 gives -4.
TEST_P(TextToInt16Test, RoundsHalfToEven) { EXPECT_EQ(TextToInt16(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, TextToInt16Test,
                         ::testing::Values(Int16Case{"0.5", 0}, Int16Case{"1.5", 2}, Int16Case{"2.5", 2},
                                           Int16Case{"-2.5", -2}, Int16Case{"-3.5", -4}, Int16Case{" 12 ", 12},
                                           Int16Case{"+7", 7}, Int16Case{"32767.4", 32767},
                                           Int16Case{"-32768", -32768}, Int16Case{"1e2", 100},
                                           Int16Case{".5", 0}, Int16Case{"3.", 3}));

// "32767.5" fails because the tie rounds to the even 32768, just past the maximum, while "32767.4"
// stays at 32767. "-32768.6" rounds to -32769. "1e-999" underflows to 0 and is not an error.
TEST(Conversions, FailuresCarryAutomationNumbers) {
    EXPECT_EQ(ErrorOf([] { TextToInt16("abc"); }), 13);
    EXPECT_EQ(ErrorOf([] { TextToInt16(""); }), 13);
    EXPECT_EQ(ErrorOf([] { TextToInt16("1.2.3"); }), 13);
    EXPECT_EQ(ErrorOf([] { TextToInt16("1e"); }), 13);
    EXPECT_EQ(ErrorOf([] { TextToInt16("32767.5"); }), 6);
    EXPECT_EQ(ErrorOf([] { TextToInt16("-32768.6"); }), 6);
    EXPECT_EQ(ErrorOf([] { TextToInt32("2147483648"); }), 6);
    EXPECT_EQ(ErrorOf([] { TextToSingle("1e39"); }), 6);
    EXPECT_EQ(ErrorOf([] { TextToDouble("1e999"); }), 6);
    EXPECT_EQ(TextToInt32("2147483647.4"), 2147483647);
    EXPECT_DOUBLE_EQ(TextToDouble("1e-999"), 0.0);
}

// This writes to the shared settings. Reload at the end rereads them so later tests see '.' again;
// EXPECT macros do not stop the test, so Reload is reached even after a failure.
TEST(Conversions, DecimalSeparatorFollowsRegionalSetting) {
    settings::Mutable().decimalSeparator = ',';
    EXPECT_DOUBLE_EQ(TextToDouble("1,25"), 1.25);
    EXPECT_EQ(ErrorOf([] { TextToDouble("1.25"); }), 13);
    EXPECT_EQ(NumberToText(1.5), "1,5");
    settings::Reload();
    EXPECT_DOUBLE_EQ(TextToDouble("1.25"), 1.25);
    EXPECT_EQ(NumberToText(1.5), "1.5");
    EXPECT_EQ(NumberToText(-3.0), "-3");
}

// The argument "2.5" converts through ToInt32 to 2, which doubles to 4. An unknown name and an
// unknown id both give 438, and a missing argument gives 450.
TEST(Dispatch, NamesAreCaseInsensitiveAndArgumentCountsChecked) {
    DispatchTable table;
    table.Add(7, "Twice", 1, automation::kNoFlags, [](Arguments a) { return Variant(a[0].ToInt32() * 2); });
    EXPECT_EQ(table.IdOfName("tWICE"), 7);
    EXPECT_EQ(ErrorOf([&] { table.IdOfName("Thrice"); }), 438);
    std::vector<Variant> args{Variant("2.5")};
    EXPECT_EQ(table.Invoke(7, args), Variant(int32_t{4}));
    std::vector<Variant> none;
    EXPECT_EQ(ErrorOf([&] { table.Invoke(7, none); }), 450);
    EXPECT_EQ(ErrorOf([&] { table.Invoke(8, args); }), 438);
}

}  // namespace
