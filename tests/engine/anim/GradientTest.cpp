/*
 * Checks how a Gradient turns a time into a colour: the default, blending between keys, stepping
 * from key to key, and the limit on the number of keys. Colour keys and alpha keys are separate
 * lists with their own times, so a result may combine a colour from one span with an alpha from
 * another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/anim/Gradient.h"
#include "engine/base/Exceptions.h"

using namespace Engine;

namespace {

// Failures are reported at the lines in this helper, so `what` tells which call they came from.
void ExpectColor(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-6f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-6f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-6f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-6f) << what;
}

TEST(Gradient, ANewGradientIsOpaqueWhite) {
    Gradient g;
    ExpectColor(g.Evaluate(0.3f), Color::white(), "default");
    EXPECT_EQ(g.colorKeys().size(), 2u);
    EXPECT_EQ(g.alphaKeys().size(), 2u);
    EXPECT_EQ(g.mode(), GradientMode::Blend);

    g.SetKeys({}, {});
    ExpectColor(g.Evaluate(0.7f), Color::white(), "no keys");
}

TEST(Gradient, BlendAndFixedModes) {
    Gradient g;
    g.SetKeys({{Color::red(), 0.0f}, {Color::blue(), 1.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    struct Case {
        float t;
        Color expected;
    };
    // Times outside the keys take the nearest end: -1 gives the first key's red, 2 the last key's
    // blue with alpha 0.
    for (const Case& c : {Case{0.25f, {0.75f, 0, 0.25f, 0.75f}}, Case{0.5f, {0.5f, 0, 0.5f, 0.5f}},
                          Case{-1.0f, {1, 0, 0, 1}}, Case{2.0f, {0, 0, 1, 0}}})
        ExpectColor(g.Evaluate(c.t), c.expected, "blend");

    // Fixed: each key's colour reaches back to the key before it; alpha keys the same way.
    g.SetKeys({{Color::green(), 0.6f}, {Color::red(), 0.2f}, {Color::blue(), 1.0f}}, {{0.5f, 0.5f}, {1.0f, 0.9f}});
    g.set_mode(GradientMode::Fixed);
    EXPECT_EQ(g.colorKeys()[0].color, Color::red());  // sorted by time
    // A key still applies at its own time: 0.6 is green and 0.61 is already blue. Alpha changes
    // elsewhere, staying 0.5 up to time 0.5, then 1, also beyond its last key at 0.9.
    for (const Case& c : {Case{0.1f, {1, 0, 0, 0.5f}}, Case{0.2f, {1, 0, 0, 0.5f}}, Case{0.3f, {0, 1, 0, 0.5f}},
                          Case{0.6f, {0, 1, 0, 1}}, Case{0.61f, {0, 0, 1, 1}}, Case{1.0f, {0, 0, 1, 1}}})
        ExpectColor(g.Evaluate(c.t), c.expected, "fixed");
}

TEST(Gradient, AtMostEightKeysOfEachKind) {
    Gradient g;
    std::vector<GradientColorKey> nine(9, GradientColorKey(Color::red(), 0.5f));
    EXPECT_THROW(g.set_colorKeys(nine), ArgumentException);
    // One bad list refuses both: the valid black key must not be applied, so the gradient is still
    // white below.
    EXPECT_THROW(g.SetKeys({{Color::black(), 0.0f}}, std::vector<GradientAlphaKey>(9)), ArgumentException);
    ExpectColor(g.Evaluate(0.5f), Color::white(), "unchanged after a refused list");
    g.set_colorKeys(std::vector<GradientColorKey>(8, GradientColorKey(Color::black(), 2.0f)));
    EXPECT_EQ(g.colorKeys()[7].time, 1.0f);  // times clamped to 0..1
    ExpectColor(g.Evaluate(0.0f), Color::black(), "eight keys");
}

} // namespace
