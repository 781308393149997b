/*
 * Tests how settings are read from TESSERA_* environment variables and from host flags. Reload()
 * checks every variable strictly against its range and throws SettingError number 5 that lists
 * each bad one, while Set() checks a single value the same way under a flag's name. Environment
 * sets variables for one test and, on destruction, unsets them and reloads, so each case starts
 * without the previous case's values.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

// Sets TESSERA_* variables for one test and puts the environment and the
// settings back afterwards.
class Environment {
public:
    // Reloading after the unset rebuilds the settings from an environment without this test's
    // variables.
    ~Environment() {
        for (const std::string& name : m_names) ::unsetenv(name.c_str());
        settings::Reload();
    }
    void Set(const std::string& name, const std::string& value) {
        // A name set twice is recorded twice; unsetting it a second time changes nothing.
        m_names.push_back(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::string> m_names;
};

// The description of the error Reload() fails with, empty when it passes.
std::string ReloadError() {
    // A passing Reload falls through to the empty string, which the cases use to mean the value
    // was taken.
    try {
        settings::Reload();
    } catch (const settings::SettingError& e) {
        // Every setting failure carries number 5, whatever the variable.
        EXPECT_EQ(e.Number(), 5);
        return e.Description();
    }
    return {};
}

TEST(SettingsTest, NumbersAreReadStrictlyWithinTheirRanges) {
    struct Case {
        const char* name;
        std::string value;
        std::string error;  // empty: taken
    };
    // Numbers must be plain decimal digits. Leading zeros pass, but signs, blanks, a point or a 0x
    // prefix are reported as not a whole number, even for -96. Too large values such as
    // 4294967392, which is 2^32 + 96, or 23 nines are out of range rather than wrapped. In the
    // last case the control byte is shown as \x1B and the long value is cut short with an
    // ellipsis.
    const Case cases[] = {
        {"TESSERA_SCREEN_DPI", "300", ""},
        {"TESSERA_SCREEN_DPI", "0300", ""},
        {"TESSERA_SCREEN_DPI", "1", ""},
        {"TESSERA_SCREEN_DPI", "2978", ""},
        // The largest resolution whose Letter page fits a surface is the limit.
        {"TESSERA_SCREEN_DPI", "2979", "TESSERA_SCREEN_DPI: \"2979\" is out of range, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "96abc", "TESSERA_SCREEN_DPI: \"96abc\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "4294967392", "TESSERA_SCREEN_DPI: \"4294967392\" is out of range, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "99999999999999999999999",
         "TESSERA_SCREEN_DPI: \"99999999999999999999999\" is out of range, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "0", "TESSERA_SCREEN_DPI: \"0\" is out of range, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "-96", "TESSERA_SCREEN_DPI: \"-96\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "+96", "TESSERA_SCREEN_DPI: \"+96\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", " 96", "TESSERA_SCREEN_DPI: \" 96\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "9.6", "TESSERA_SCREEN_DPI: \"9.6\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_SCREEN_DPI", "0x60", "TESSERA_SCREEN_DPI: \"0x60\" is not a whole number, expected 1 to 2978"},
        {"TESSERA_CONNECT_TIMEOUT", "3601", "TESSERA_CONNECT_TIMEOUT: \"3601\" is out of range, expected 1 to 3600"},
        {"TESSERA_STALL_TIMEOUT", "2x", "TESSERA_STALL_TIMEOUT: \"2x\" is not a whole number, expected 1 to 3600"},
        {"TESSERA_TRANSFER_TIMEOUT", "86400", ""},
        {"TESSERA_TRANSFER_TIMEOUT", "0", "TESSERA_TRANSFER_TIMEOUT: \"0\" is out of range, expected 1 to 86400"},
        {"TESSERA_DECIMAL_SEPARATOR", ",", ""},
        {"TESSERA_BRIDGE_PORT", "0", ""},
        {"TESSERA_BRIDGE_PORT", "65536", "TESSERA_BRIDGE_PORT: \"65536\" is out of range, expected 0 to 65535"},
        {"TESSERA_BRIDGE_OPEN_PDF", "2", "TESSERA_BRIDGE_OPEN_PDF: \"2\" is out of range, expected 0 to 1"},
        {"TESSERA_BRIDGE_MAX_MESSAGE", "1023", "TESSERA_BRIDGE_MAX_MESSAGE: \"1023\" is out of range, expected 1024 to 67108864"},
        {"TESSERA_BRIDGE_BOX_TIMEOUT", "0", "TESSERA_BRIDGE_BOX_TIMEOUT: \"0\" is out of range, expected 1 to 86400"},
        {"TESSERA_BRIDGE_MAX_IN_FLIGHT", "0", "TESSERA_BRIDGE_MAX_IN_FLIGHT: \"0\" is out of range, expected 1 to 1024"},
        {"TESSERA_DECIMAL_SEPARATOR", ";;",
         "TESSERA_DECIMAL_SEPARATOR: \";;\" is not a single separator character, expected one character other than a "
         "digit, sign or blank"},
        {"TESSERA_DECIMAL_SEPARATOR", "5",
         "TESSERA_DECIMAL_SEPARATOR: \"5\" is not a single separator character, expected one character other than a "
         "digit, sign or blank"},
        // What a message shows of a value is short and printable.
        {"TESSERA_SCREEN_DPI", "\x1b[2J" + std::string(60, '9'),
         "TESSERA_SCREEN_DPI: \"\\x1B[2J999999999999999999999999999999999999...\" is not a whole number, expected 1 "
         "to 2978"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        // A fresh Environment for each case unsets the variable and reloads before the next case,
        // so only one variable is bad at a time.
        Environment environment;
        environment.Set(c.name, c.value);
        EXPECT_EQ(ReloadError(), c.error);
    }
}

TEST(SettingsTest, TakenValuesReachTheirFieldsAndAnEmptyVariableCountsAsUnset) {
    Environment environment;
    environment.Set("TESSERA_SCREEN_DPI", "300");
    environment.Set("TESSERA_TRANSFER_TIMEOUT", "45");
    environment.Set("TESSERA_DECIMAL_SEPARATOR", ",");
    // An empty value counts as unset, so the field keeps what a default-constructed Settings
    // holds.
    environment.Set("TESSERA_STALL_TIMEOUT", "");
    environment.Set("TESSERA_OPEN_COMMAND", "my-viewer");
    settings::Reload();
    const settings::Settings& s = settings::Current();
    EXPECT_EQ(s.screenDpi, 300);
    EXPECT_EQ(s.transferTimeoutSeconds, 45);
    EXPECT_EQ(s.decimalSeparator, ',');
    EXPECT_EQ(s.stallTimeoutSeconds, settings::Settings().stallTimeoutSeconds);
    EXPECT_EQ(s.openCommand, "my-viewer");
}

TEST(SettingsTest, EveryBadVariableIsNamedAndNothingOfTheRunIsTaken) {
    Environment environment;
    // This value goes into the current settings before the failing Reload; seeing 99 afterwards
    // shows that even the valid CONNECT_TIMEOUT of 7 was not taken.
    settings::Mutable().connectTimeoutSeconds = 99;
    environment.Set("TESSERA_SCREEN_DPI", "96abc");
    environment.Set("TESSERA_STALL_TIMEOUT", "0");
    environment.Set("TESSERA_CONNECT_TIMEOUT", "7");
    // Both bad variables appear in one error, one per line, so Reload does not stop at the first.
    EXPECT_EQ(ReloadError(),
              "TESSERA_SCREEN_DPI: \"96abc\" is not a whole number, expected 1 to 2978\n"
              "TESSERA_STALL_TIMEOUT: \"0\" is out of range, expected 1 to 3600");
    EXPECT_EQ(settings::Current().connectTimeoutSeconds, 99);
}

TEST(SettingsTest, SetChecksAHostFlagLikeItsVariableAndNamesTheFlag) {
    Environment environment;
    // Set takes a value and the name of a host flag used in messages, and it applies the value at
    // once when the value passes.
    settings::Set("TESSERA_SCREEN_DPI", "2978", "--screen-dpi");
    EXPECT_EQ(settings::Current().screenDpi, 2978);
    struct Case {
        std::string value;
        std::string error;
    };
    // An empty flag value is refused as not a whole number, unlike an empty variable, which Reload
    // treats as unset.
    const Case cases[] = {
        {"2979", "--screen-dpi: \"2979\" is out of range, expected 1 to 2978"},
        {"12abc", "--screen-dpi: \"12abc\" is not a whole number, expected 1 to 2978"},
        {"", "--screen-dpi: \"\" is not a whole number, expected 1 to 2978"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            settings::Set("TESSERA_SCREEN_DPI", c.value, "--screen-dpi");
            ADD_FAILURE() << "taken";
        } catch (const settings::SettingError& e) {
            EXPECT_EQ(e.Description(), c.error);
        }
        EXPECT_EQ(settings::Current().screenDpi, 2978);  // unchanged by a refused value
    }
    // The two-argument form also throws SettingError when the name matches no setting.
    EXPECT_THROW(settings::Set("TESSERA_NO_SUCH_SETTING", "1"), settings::SettingError);
}

}  // namespace
