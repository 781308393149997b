/*
 * Checks the conversion between UTF-8 text and the ANSI code page named in the settings. With the
 * code page left as it is, bytes round-trip through DecodeAnsi and EncodeAnsi, and anything
 * unencodable or malformed becomes '?'. Setting ansiCodePage sends other pages through the system
 * converter, and an unknown name throws AutomationError. WhyNotConvertible gives the reason a name
 * is refused, and NamesUtf8Charset spots a UTF-8 charset parameter in a content type. The
 * fixture's destructor reloads the settings, so a code page a test sets does not carry into later
 * tests.
 */
#include "platform/codepage/ansi_code_page.h"

#include <gtest/gtest.h>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace {

using codepage::DecodeAnsi;
using codepage::EncodeAnsi;

class AnsiCodePageTest : public ::testing::Test {
protected:
    // Reload undoes any ansiCodePage a test set.
    ~AnsiCodePageTest() override { settings::Reload(); }
};

TEST_F(AnsiCodePageTest, EveryWindows1252ByteSurvivesTheRoundTrip) {
    std::string all;
    // Covers every byte value 0 to 255, including NUL and the 0x80 to 0x9F range.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string text = DecodeAnsi(all);
    EXPECT_EQ(EncodeAnsi(text), all);
    EXPECT_EQ(DecodeAnsi("\x80\x8A\x9F\xA0\xE9"), "\u20AC\u0160\u0178\u00A0\u00E9");
}

TEST_F(AnsiCodePageTest, CharactersOutsideTheCodePageAndBrokenUtf8BecomeQuestionMarks) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // A valid character outside the page gives one '?' per character, so the emoji gives one.
    // Broken UTF-8 gives one '?' per rejected byte: a cut lead byte gives one, an overlong pair
    // two, an encoded surrogate three and a five-byte form five.
    const Case cases[] = {
        {"plain", "plain"},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
        {"\u4E2D\u6587", "??"},
        {"\U0001F600!", "?!"},
        {"bad \xC3 lead", "bad ? lead"},
        {"overlong \xC0\xAF", "overlong ??"},
        {"surrogate \xED\xA0\x80", "surrogate ???"},
        {"\xF8\x88\x80\x80\x80", "?????"},
        {"\u201Cq\u201D \u20AC", "\x93q\x94 \x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeAnsi(c.text), c.bytes) << c.text;
}

TEST_F(AnsiCodePageTest, OtherCodePagesGoThroughTheSystemConverter) {
    settings::Mutable().ansiCodePage = "windows-1251";
    // NUL and ASCII pass through. Each character 1251 lacks, like é and the CJK one, becomes a
    // single '?'.
    EXPECT_EQ(DecodeAnsi(std::string("\xC0\xE1\x00z", 4)), std::string("\u0410\u0431\0z", 6));
    EXPECT_EQ(EncodeAnsi("\u0410\u0431 \u00E9 \u4E2D"), "\xC0\xE1 ? ?");

    // A bare number is accepted as a code page name.
    settings::Mutable().ansiCodePage = "1250";
    EXPECT_EQ(DecodeAnsi("\x8A"), "\u0160");

    settings::Mutable().ansiCodePage = "utf-8";
    // Under utf-8 a byte that is not valid UTF-8 decodes to U+FFFD instead of '?'.
    EXPECT_EQ(DecodeAnsi("\xC3\xA9 \xFF"), "\u00E9 \uFFFD");
    EXPECT_EQ(EncodeAnsi("\u00E9"), "\u00E9");

    settings::Mutable().ansiCodePage = "no-such-code-page";
    EXPECT_THROW(DecodeAnsi("x"), automation::AutomationError);
}

TEST_F(AnsiCodePageTest, OnlyCodePagesThatKeepAsciiAreConvertible) {
    // Names pass in several spellings and in any letter case, and multibyte pages are allowed as
    // long as they keep ASCII.
    for (const char* good : {"windows-1252", "CP1252", "1252", "utf-8", "UTF8", "65001", "1250", "windows-1251",
                             "ISO-8859-2", "Shift_JIS"}) {
        EXPECT_EQ(codepage::WhyNotConvertible(good), std::nullopt) << good;
    }
    const std::pair<const char*, const char*> bad[] = {
        {"bogus", "\"bogus\" is not a code page this system converts"},
        {"", "\"\" is not a code page this system converts"},
        {"UTF-16", "\"UTF-16\" does not keep ASCII text as it is"},
        {"UTF-32", "\"UTF-32\" does not keep ASCII text as it is"},
    };
    for (const auto& [name, why] : bad) EXPECT_EQ(codepage::WhyNotConvertible(name), why) << name;
}

TEST_F(AnsiCodePageTest, ACharsetParameterOfUtf8IsFoundInAContentType) {
    // The charset is found after other parameters, with or without quotes or spaces and in any
    // case. A parameter whose name only ends in "charset", or a bare "utf-8" with no parameter,
    // does not count.
    const std::pair<const char*, bool> cases[] = {
        {"text/plain; charset=utf-8", true},
        {"text/plain;charset=UTF-8", true},
        {"text/plain; format=flowed; charset=\"utf-8\"", true},
        {"text/plain; charset=utf8 ", true},
        {"text/plain; charset=windows-1252", false},
        {"text/plain; charset=utf-16", false},
        {"text/plain", false},
        {"", false},
        {"text/plain; xcharset=utf-8", false},
        {"utf-8", false},
    };
    for (const auto& [type, utf8] : cases) EXPECT_EQ(codepage::NamesUtf8Charset(type), utf8) << type;
}

}  // namespace
