/*
 * Checks colours with float channels against their two other forms, HTML hex text and Color32
 * bytes. Conversion to bytes clamps to 0..1, scales by 255 and rounds to nearest, and both the
 * text output and Color32 depend on that rule. Arithmetic on float colours is not clamped, but the
 * Lerp factor is.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"

using namespace Engine;

namespace {

Color FromBytes(int r, int g, int b, int a = 255) { return Color32(r, g, b, a).ToColor(); }

}  // namespace

TEST(ColorTest, ThreeChannelConstructorIsOpaque) {
    EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
    // A default colour is fully transparent, unlike one built from three channels.
    EXPECT_EQ(Color().a, 0.0f);
}

TEST(ColorTest, ParsesHtmlStrings) {
    // Short forms double each digit, so "#1234" means 11 22 33 44. Names match in any case, and
    // hex digits without '#' are accepted in the 6 and 8 digit forms.
    const std::pair<const char*, Color> cases[] = {
        {"#FF0000", Color::red()},
        {"#f00", Color::red()},
        {"#FfFfFf", Color::white()},
        {"#00FF0080", FromBytes(0, 255, 0, 128)},
        {"#1234", FromBytes(0x11, 0x22, 0x33, 0x44)},
        {"#abc", FromBytes(0xAA, 0xBB, 0xCC)},
        {"00ff00", Color::green()},
        {"12345678", FromBytes(0x12, 0x34, 0x56, 0x78)},
        {"red", Color::red()},
        {"WHITE", Color::white()},
        {"Black", Color::black()},
        {"green", FromBytes(0, 128, 0)},  // the HTML name, not pure green
        {"yellow", Color::yellow()},
        {"cyan", Color::cyan()},
        {"magenta", Color::magenta()},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Color c;
        ASSERT_TRUE(Color::TryParseHtmlString(text, c));
        EXPECT_EQ(c, expected);
    }
}

TEST(ColorTest, RejectsMalformedHtmlStringsAndKeepsOutput) {
    // Three or four digits need the '#', so "fed" and "FF00" fail. Surrounding spaces are not
    // trimmed.
    const char* cases[] = {"",        "#",        "#12",     "#12345",    "#1234567",
                           "#GG0000", "FF00",     "fed",     "notacolor", "#FF0000FF00",
                           " #FF0000", "#FF0000 ", "0xFF0000", "#-12345",  "red "};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Distinct channel values make a partial write by a failed parse visible.
        Color c(0.25f, 0.5f, 0.75f, 0.125f);
        EXPECT_FALSE(Color::TryParseHtmlString(text, c));
        EXPECT_EQ(c, Color(0.25f, 0.5f, 0.75f, 0.125f));
    }
}

TEST(ColorTest, FormatsHtmlStringsRoundedAndClamped) {
    // 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hex.
    EXPECT_EQ(Color::ToHtmlStringRGB(Color(1, 0.5f, 0)), "FF8000");
    EXPECT_EQ(Color::ToHtmlStringRGBA(Color(0, 0.2f, 1, 0.25f)), "0033FF40");
    EXPECT_EQ(Color::ToHtmlStringRGB(Color(2, -1, 0.999f)), "FF00FF");
    EXPECT_EQ(Color::ToHtmlStringRGBA(Color::clear()), "00000000");

    Color parsed;
    ASSERT_TRUE(Color::TryParseHtmlString("#" + Color::ToHtmlStringRGBA(FromBytes(1, 2, 254, 9)), parsed));
    EXPECT_EQ(Color32(parsed), Color32(1, 2, 254, 9));
}

TEST(ColorTest, Color32RoundsToNearestByteAndClamps) {
    // The values sit on either side of rounding limits: 0.001 gives 0.255 and becomes 0, while
    // 0.0021 gives 0.5355 and becomes 1.
    const std::pair<float, int> cases[] = {{0.0f, 0},    {1.0f, 255},   {0.5f, 128},  {0.498f, 127},
                                           {0.001f, 0},  {0.0021f, 1},  {0.9979f, 254}, {1.5f, 255},
                                           {-0.3f, 0},   {0.2f, 51}};
    for (const auto& [channel, expected] : cases) {
        SCOPED_TRACE(channel);
        const Color32 c(Color(channel, channel, channel, channel));
        EXPECT_EQ(c.r, expected);
        EXPECT_EQ(c.a, expected);
    }
}

TEST(ColorTest, EveryByteSurvivesColorRoundTrip) {
    for (int v = 0; v < 256; ++v) {
        const Color32 c(v, 255 - v, v, v / 2);
        EXPECT_EQ(Color32(static_cast<Color>(c)), c) << v;
    }
}

TEST(ColorTest, ArithmeticAndLerp) {
    // Alpha is added like the other channels, 1 + 1 = 2, and stays above 1.
    EXPECT_EQ(Color::red() + Color::blue(), Color(1, 0, 1, 2));
    EXPECT_EQ(Color(0.5f, 1, 0.25f, 1) * Color(0.5f, 0.5f, 4, 0.5f), Color(0.25f, 0.5f, 1, 0.5f));
    EXPECT_EQ(Color::white() * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 4.0f), Color::white());
    EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f), Color32(128, 128, 128, 128));
}
