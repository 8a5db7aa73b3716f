/*
 * Checks the static Settings store: how stored text is read back as a string, bool, int or float,
 * what Set changes, and how long a store lives. The fixture tests share one setup, a player whose
 * package carries a small settings list, and call Init before reading. The SettingsRunTest cases
 * build their own players, since they look at a store before Init, after an Init that loads
 * nothing, and after its player is gone.
 */
#include "core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/base/Exceptions.h"
#include "engine/resources/Package.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

using Corvane::Settings;

// The key twice is listed two times to show that a lookup stops at the first match, and count is
// held as text so that GetInt has to parse it.
const char kPackaged[] = R"({"type": "Settings", "fields": {"m_list": [
    {"key": "name", "value": "corvane"},
    {"key": "empty", "value": ""},
    {"key": "twice", "value": "first"},
    {"key": "twice", "value": "second"},
    {"key": "count", "value": "12"}
]}})";

// A player whose package carries the settings above.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { m_player.runtime().package().AddResource("Settings", kPackaged, /*dataAsset=*/true); }

    // Stores one value and checks that it is stored as given.
    static void Store(const std::string& value) {
        Settings::Set("v", value);
        // A fatal assertion here returns from Store only, so the calling test goes on to its own
        // checks with whatever was stored.
        ASSERT_EQ(Settings::GetString("v", "<default>"), value);
    }

    CorvaneTest::SteppedPlayer m_player;
};

TEST_F(SettingsTest, GettersReadTheFirstItemWithTheKeyAndOtherwiseTheDefault) {
    Settings::Init();
    EXPECT_EQ(Settings::GetString("name", "x"), "corvane");
    EXPECT_EQ(Settings::GetString("twice", "x"), "first");
    EXPECT_EQ(Settings::GetString("empty", "x"), "");  // stored empty is not missing
    EXPECT_EQ(Settings::GetString("Name", "x"), "x");  // keys are case-sensitive
    EXPECT_EQ(Settings::GetInt("count", 0), 12);
    EXPECT_EQ(Settings::GetInt("missing", 7), 7);
    EXPECT_EQ(Settings::GetFloat("missing", 2.5f), 2.5f);
    EXPECT_TRUE(Settings::GetBool("missing", true));
    EXPECT_FALSE(Settings::GetBool("missing", false));
}

TEST_F(SettingsTest, GetBoolIsTrueOnlyForOneTrueAndYesInAnyCase) {
    Settings::Init();
    // Text outside the accepted words reads as false instead of failing, and unlike in GetInt the
    // value is not trimmed: the padded true entries are false.
    const std::pair<const char*, bool> cases[] = {
        {"Yes", true},  {"TRUE", true}, {"1", true},   {"yes", true},  {"0", false},
        {"no", false},  {"on", false},  {"", false},   {" true", false}, {"true ", false},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        Store(value);
        // The default is the opposite of the expected answer, so falling back to it fails: for
        // "no" the default is true and the result must be false.
        EXPECT_EQ(Settings::GetBool("v", !expected), expected);
    }
}

TEST_F(SettingsTest, GetIntReadsDecimalIntegersWithSignAndSurroundingWhitespace) {
    Settings::Init();
    // The last two entries are the ends of the int range; the next value beyond each, 2147483648
    // and -2147483649, is expected to throw in ANonNumberFailsWithAFormatErrorAndLeavesTheValue.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},   {"-17", -17}, {"+5", 5}, {" \t7\r\n", 7}, {"007", 7}, {"-0", 0},
        {"2147483647", std::numeric_limits<int>::max()},     {"-2147483648", std::numeric_limits<int>::min()},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        Store(value);
        EXPECT_EQ(Settings::GetInt("v", -1), expected);
    }
}

TEST_F(SettingsTest, GetFloatReadsDecimalsAndExponents) {
    Settings::Init();
    // A comma is accepted as a group separator, so 1,000.5 reads as 1000.5. Numbers outside the
    // float range do not throw: 1e-50 becomes 0 and -1e50 becomes negative infinity.
    const std::pair<const char*, float> cases[] = {
        {"1.5", 1.5f},       {" -2.25 ", -2.25f}, {"+3", 3.0f},    {"1e3", 1000.0f}, {"1.5E-2", 0.015f},
        {".5", 0.5f},        {"5.", 5.0f},        {"1,000.5", 1000.5f}, {"7e+2", 700.0f},  {"1e-50", 0.0f},
        {"Infinity", std::numeric_limits<float>::infinity()}, {"-1e50", -std::numeric_limits<float>::infinity()},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        Store(value);
        EXPECT_FLOAT_EQ(Settings::GetFloat("v", -1.0f), expected);
    }
    Store("NaN");
    EXPECT_TRUE(std::isnan(Settings::GetFloat("v", 0.0f)));
}

TEST_F(SettingsTest, ANonNumberFailsWithAFormatErrorAndLeavesTheValue) {
    Settings::Init();
    // Every value below is not a 32-bit integer; some are still numbers for GetFloat.
    const std::pair<const char*, bool> cases[] = {
        {"", false},          {"  ", false},         {"abc", false},   {"12abc", false},  {"- 5", false},
        {"5-", false},        {"0x10", false},       {"1 2", false},   {"e5", false},     {"1e", false},
        {".", false},         {"1.2.3", false},      {",5", false},    {"1.5", true},     {"1e3", true},
        {"1,000", true},      {"2147483648", true},  {"-2147483649", true}, {"99999999999999999999", true},
    };
    for (const auto& [value, isFloat] : cases) {
        SCOPED_TRACE(std::string("value '") + value + "'");
        Store(value);
        // A key that is present but unreadable throws; the default passed here covers only a
        // missing key.
        EXPECT_THROW(Settings::GetInt("v", 0), Engine::FormatException);
        if (isFloat) {
            EXPECT_NO_THROW(Settings::GetFloat("v", 0.0f));
        } else {
            EXPECT_THROW(Settings::GetFloat("v", 0.0f), Engine::FormatException);
        }
        EXPECT_EQ(Settings::GetString("v", "<default>"), value);
    }
}

TEST_F(SettingsTest, SetReplacesTheFirstItemOrAppendsAndKeepsItForTheRun) {
    Settings::Init();
    Settings::Set("twice", "changed");
    Settings::Set("fresh", "new");
    // Set and GetString pick the same item: had Set changed the second "twice", this would still
    // read "first".
    EXPECT_EQ(Settings::GetString("twice", "x"), "changed");
    EXPECT_EQ(Settings::GetString("fresh", "x"), "new");
    EXPECT_EQ(Settings::GetString("name", "x"), "corvane");

    Settings::Init();  // the same run: the loaded copy, changes included
    EXPECT_EQ(Settings::GetString("fresh", "x"), "new");
}

TEST(SettingsRunTest, ARestartSeesExactlyThePackagedResourceAgain) {
    CorvaneTest::TempDir package;
    package.Write("Resources/Settings.asset", kPackaged);
    {
        // The inner block destroys this player before the next is built, while the package
        // directory outlives both, so a change written back to the file would show up in the
        // second run.
        CorvaneTest::SteppedPlayer player({package.path()});
        Settings::Init();
        Settings::Set("name", "changed");
        Settings::Set("fresh", "new");
    }
    CorvaneTest::SteppedPlayer player({package.path()});
    EXPECT_EQ(Settings::GetString("name", "none"), "none");  // no store until Init
    Settings::Init();
    EXPECT_EQ(Settings::GetString("name", "x"), "corvane");
    EXPECT_EQ(Settings::GetString("fresh", "x"), "x");
}

// Without a store every getter answers its default, and Set starts an empty store.
TEST(SettingsRunTest, WithoutAStoreGettersAnswerDefaultsAndSetStartsOne) {
    struct Case {
        const char* what;
        bool addResource;
        const char* resource;
        bool dataAsset;
        bool init;
    };
    // The first row has a good resource but skips Init, which shows that adding the resource does
    // not load it; the others call Init and still end up without a store.
    const Case cases[] = {
        {"before Init", true, kPackaged, true, false},
        {"no Settings resource", false, "", false, true},
        {"a text resource named Settings", true, "plain text", false, true},
        {"an unreadable asset", true, R"({"type": "NoSuchType"})", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CorvaneTest::SteppedPlayer player;
        if (c.addResource) player.runtime().package().AddResource("Settings", c.resource, c.dataAsset);
        if (c.init) Settings::Init();
        EXPECT_EQ(Settings::GetString("name", "d"), "d");
        EXPECT_EQ(Settings::GetInt("count", 3), 3);
        EXPECT_EQ(Settings::GetFloat("count", 0.5f), 0.5f);
        EXPECT_TRUE(Settings::GetBool("name", true));

        Settings::Set("k", "7");
        EXPECT_EQ(Settings::GetInt("k", 0), 7);
        EXPECT_EQ(Settings::GetString("name", "d"), "d");  // the new store starts empty
    }
}

TEST(SettingsRunTest, AStoreIsNotSeenByALaterRuntime) {
    // Both players get this same directory, so a store saved there by the first would be found by
    // the second.
    CorvaneTest::TempDir home;
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded store" : "store started by Set");
        {
            CorvaneTest::SteppedPlayer first({{}, home.path()});
            first.runtime().package().AddResource("Settings", kPackaged, true);
            if (loaded) Settings::Init();
            Settings::Set("k", "v");
            ASSERT_EQ(Settings::GetString("k", "d"), "v");
        }
        CorvaneTest::SteppedPlayer second({{}, home.path()});
        EXPECT_EQ(Settings::GetString("k", "d"), "d");
        EXPECT_EQ(Settings::GetString("name", "d"), "d");
        // Starting a new store must not bring back the old one that held k.
        Settings::Set("other", "1");
        EXPECT_EQ(Settings::GetString("k", "d"), "d");
    }
}

} // namespace
