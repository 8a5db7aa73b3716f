/*
 * Checks curve evaluation against values worked out by hand, and then the rules for editing keys.
 * A table of named cases feeds one parameterised test: segments between keys, stepped and weighted
 * tangents, and times outside the keys under the wrap modes. Further tests feed extreme and
 * non-finite input, and check that keys stay sorted with one key per time and that tangents are
 * smoothed. The sample curves are shared constants, so variants are made from copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <string>
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/base/Exceptions.h"

using namespace Engine;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The curve is taken by value, so setting the modes leaves shared constants such as kRamp as they
// were.
AnimationCurve WithWrap(AnimationCurve c, WrapMode pre, WrapMode post) {
    c.set_preWrapMode(pre);
    c.set_postWrapMode(post);
    return c;
}

// One row of the table; the name appears in the failure message and in the printed parameter, so
// it should tell the case apart from its neighbours.
struct CurveCase {
    const char* what;
    AnimationCurve curve;
    float time;
    float expected;  // worked out by hand from the Hermite and Bezier forms
};

// Test names show the case, not the bytes of the curve.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.what << " at " << c.time; }

class CurveValues : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveValues, EvaluateGivesTheHandComputedValue) {
    const CurveCase& c = GetParam();
    // The tolerance leaves room for float rounding, most of all in the weighted cases, where the
    // hand-made fractions such as 1/3 are not exact.
    EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.what << " at " << c.time;
}

// Two keys 2 s apart, leaving at slope 2 and arriving at slope -1: tangents scaled by the
// duration are m0 = 4, m1 = -2.
const AnimationCurve kTwo({Keyframe(0, 0, 0, 2), Keyframe(2, 1, -1, 0)});
// Three keys, the middle one at (1, 2) passing with slope 1, flat ends.
const AnimationCurve kThree({Keyframe(0, 0), Keyframe(1, 2, 1, 1), Keyframe(3, 0)});
// Slope 5 over a span of 2 s starting at 1, not at 0, so wrapping that forgets the start time
// gives wrong values.
const AnimationCurve kRamp = AnimationCurve::Linear(1, 10, 3, 20);
// Weight 1 on the first key's out side, the second side unweighted (1/3): the time handles are
// at 1 and 2/3 of the segment, the value handles at 0 and 1; u = 1/2 gives time 3/4, value 1/2.
const AnimationCurve kWeightedOut({Keyframe(0, 0, 0, 0, 1.0f / 3, 1), Keyframe(1, 1)});
// Both handles on the keys (weight 0): time and value run alike, a straight line.
const AnimationCurve kWeightZero({Keyframe(0, 0, 0, 5, 0, 0), Keyframe(1, 1, -5, 0, 0, 0)});

// Sets the weight and the mode together, as they are separate fields of the key; the key is a copy
// and the caller's stays unchanged.
Keyframe OutWeighted(Keyframe k, float w) {
    k.outWeight = w;
    k.weightedMode = WeightedMode::Out;
    return k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CurveValues,
    ::testing::Values(
        CurveCase{"two keys, half way", kTwo, 1.0f, 1.25f},  // 0.125*4 + 0.5*1 + (-0.125)*(-2)
        CurveCase{"two keys, a quarter", kTwo, 0.5f, 0.8125f},
        CurveCase{"two keys, at the first", kTwo, 0.0f, 0.0f},
        CurveCase{"two keys, at the last", kTwo, 2.0f, 1.0f},
        CurveCase{"three keys, first segment", kThree, 0.5f, 0.875f},  // 0.5*2 + (-0.125)*1
        CurveCase{"three keys, second segment", kThree, 2.0f, 1.25f},  // 0.5*2 + 0.125*2
        CurveCase{"three keys, on the middle key", kThree, 1.0f, 2.0f},
        CurveCase{"linear", AnimationCurve::Linear(0, 0, 2, 4), 0.5f, 1.0f},
        CurveCase{"linear", AnimationCurve::Linear(0, 0, 2, 4), 1.5f, 3.0f},
        CurveCase{"ease in-out, midpoint", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        CurveCase{"ease in-out, a quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        CurveCase{"ease in-out, scaled", AnimationCurve::EaseInOut(2, 10, 4, 20), 3.0f, 15.0f},
        CurveCase{"constant", AnimationCurve::Constant(0, 1, 3), 0.5f, 3.0f},
        CurveCase{"stepped out tangent holds", AnimationCurve({Keyframe(0, 1, 0, kInf), Keyframe(1, 5)}), 0.999f, 1.0f},
        CurveCase{"stepped: the next key at its time", AnimationCurve({Keyframe(0, 1, 0, kInf), Keyframe(1, 5)}), 1.0f, 5.0f},
        CurveCase{"stepped in tangent holds", AnimationCurve({Keyframe(0, 1), Keyframe(1, 5, -kInf, 0)}), 0.5f, 1.0f},
        CurveCase{"straight line 0..1", AnimationCurve::Linear01(), 0.3f, 0.3f},
        CurveCase{"no keys", AnimationCurve(), 0.5f, 0.0f},
        CurveCase{"one key", AnimationCurve({Keyframe(2, 7)}), -100.0f, 7.0f},
        CurveCase{"zero-length linear is one key", AnimationCurve::Linear(1, 5, 1, 7), 3.0f, 7.0f},
        CurveCase{"weighted out side", kWeightedOut, 0.75f, 0.5f},
        CurveCase{"weights of zero: a straight line", kWeightZero, 0.3f, 0.3f},
        CurveCase{"weight 1/3 is the Hermite segment", AnimationCurve({OutWeighted(Keyframe(0, 0, 0, 3), 1.0f / 3), Keyframe(1, 1)}),
                  0.5f, 0.875f},
        // Wrap modes on the ramp from (1, 10) to (3, 20).
        CurveCase{"clamp after", kRamp, 5.0f, 20.0f},
        CurveCase{"clamp before", kRamp, -5.0f, 10.0f},
        CurveCase{"clamp-forever after", WithWrap(kRamp, WrapMode::ClampForever, WrapMode::ClampForever), 4.0f, 20.0f},
        CurveCase{"clamp-forever before", WithWrap(kRamp, WrapMode::ClampForever, WrapMode::ClampForever), 0.0f, 10.0f},
        CurveCase{"default is clamp", WithWrap(kRamp, WrapMode::Default, WrapMode::Default), 9.0f, 20.0f},
        CurveCase{"loop after", WithWrap(kRamp, WrapMode::Loop, WrapMode::Loop), 4.0f, 15.0f},
        CurveCase{"loop after, many times", WithWrap(kRamp, WrapMode::Loop, WrapMode::Loop), 21.5f, 12.5f},
        CurveCase{"loop before", WithWrap(kRamp, WrapMode::Loop, WrapMode::Loop), 0.5f, 17.5f},
        CurveCase{"ping-pong after", WithWrap(kRamp, WrapMode::PingPong, WrapMode::PingPong), 4.5f, 12.5f},
        CurveCase{"ping-pong after, coming back up", WithWrap(kRamp, WrapMode::PingPong, WrapMode::PingPong), 6.0f, 15.0f},
        CurveCase{"ping-pong before", WithWrap(kRamp, WrapMode::PingPong, WrapMode::PingPong), 0.5f, 12.5f},
        CurveCase{"pre and post apart: loop before", WithWrap(kRamp, WrapMode::Loop, WrapMode::Clamp), 0.0f, 15.0f},
        CurveCase{"pre and post apart: clamp after", WithWrap(kRamp, WrapMode::Loop, WrapMode::Clamp), 4.0f, 20.0f}));

TEST(AnimationCurve, EvaluateIsFiniteForAnyFiniteTimeAndSaneForTheRest) {
    // Zero, a tiny step, both ends of the float range and an ordinary time far outside the keys.
    const float times[] = {0.0f, 1e-30f, -1e30f, 1e30f, std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 12345.678f};
    for (WrapMode mode : {WrapMode::Clamp, WrapMode::Loop, WrapMode::PingPong, WrapMode::ClampForever}) {
        // The curves are chosen to upset the arithmetic: huge tangents over a very short segment,
        // a segment so short that dividing by it can overflow, and weights that are negative,
        // above 1 or not a number.
        const AnimationCurve curves[] = {
            WithWrap(AnimationCurve::EaseInOut(0, 0, 1, 1), mode, mode),
            WithWrap(AnimationCurve({Keyframe(0, 0, 0, 1e30f), Keyframe(1e-6f, 1, 1e30f, 0)}), mode, mode),
            WithWrap(AnimationCurve({Keyframe(0, 1, 0, kInf), Keyframe(1e-40f, 2)}), mode, mode),
            WithWrap(AnimationCurve({Keyframe(0, 0, 0, 0, -4, 9), Keyframe(1, 1, 0, 0, std::nanf(""), 2)}), mode, mode),
        };
        for (const AnimationCurve& c : curves)
            for (float t : times) EXPECT_TRUE(std::isfinite(c.Evaluate(t))) << "time " << t;
    }
    const AnimationCurve ramp = WithWrap(kRamp, WrapMode::Loop, WrapMode::Loop);
    // A time that is not a number gives the first key's value. Infinite times have no place within
    // a loop, so they take the value at the end they point to, even though the curve loops.
    EXPECT_EQ(ramp.Evaluate(std::numeric_limits<float>::quiet_NaN()), 10.0f);
    EXPECT_EQ(ramp.Evaluate(kInf), 20.0f);
    EXPECT_EQ(ramp.Evaluate(-kInf), 10.0f);
}

TEST(AnimationCurve, KeysStaySortedAndATakenTimeIsRefused) {
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(Keyframe(1, 10)), 0);
    // The new key sorts in front and takes index 0, which moves the earlier key to index 1;
    // indices held from before an insertion may be out of date.
    EXPECT_EQ(c.AddKey(Keyframe(0, 5)), 0);
    EXPECT_EQ(c.AddKey(Keyframe(2, 7)), 2);
    // A refused key returns -1 and changes nothing: the value at time 1 is still 10 below. A time
    // or value that is not finite is refused the same way.
    EXPECT_EQ(c.AddKey(Keyframe(1, 99)), -1);
    EXPECT_EQ(c.AddKey(std::nanf(""), 1.0f), -1);
    EXPECT_EQ(c.AddKey(3.0f, kInf), -1);
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c[1].value, 10.0f);

    // Moving a key keeps the order; onto a taken time it keeps its own time.
    EXPECT_EQ(c.MoveKey(0, Keyframe(5, 1)), 2);
    // The times were 0, 1 and 2. Moving the first to 5 leaves 1, 2 and 5, so the moved key is now
    // at index 2.
    EXPECT_EQ(c[2].time, 5.0f);
    EXPECT_EQ(c.MoveKey(2, Keyframe(1, 3)), 2);
    EXPECT_EQ(c[2].time, 5.0f);
    // The time was refused because 1 is taken, but the new value is still stored.
    EXPECT_EQ(c[2].value, 3.0f);
    c.RemoveKey(0);
    EXPECT_EQ(c.length(), 2);
    // Two keys are left, so index 2 is one past the end. Unlike a refused key, a bad index throws.
    EXPECT_THROW(c.RemoveKey(2), IndexOutOfRangeException);
    EXPECT_THROW(c.MoveKey(-1, Keyframe()), IndexOutOfRangeException);
    EXPECT_THROW((void)c[7], IndexOutOfRangeException);

    // A list of keys is sorted, and later duplicates of a time are dropped.
    c.set_keys({Keyframe(2, 1), Keyframe(0, 2), Keyframe(2, 3), Keyframe(kInf, 0)});
    // Of the four keys given, the second one at time 2 and the one at infinity are dropped.
    ASSERT_EQ(c.length(), 2);
    EXPECT_EQ(c[0].time, 0.0f);
    EXPECT_EQ(c[1].value, 1.0f);
}

TEST(AnimationCurve, AddedKeysAreSmoothAndSmoothTangentsEvensThemOut) {
    AnimationCurve c;
    c.AddKey(0, 0);
    c.AddKey(2, 4);
    const int mid = c.AddKey(1, 1);
    ASSERT_EQ(mid, 1);
    EXPECT_EQ(c[0].outTangent, 0.0f);  // the ends are flat
    // From (0, 0) to (2, 4) the slope is (4 - 0) / (2 - 0) = 2, whatever the middle key's own
    // value.
    EXPECT_EQ(c[1].inTangent, 2.0f);   // the slope through the neighbours
    EXPECT_EQ(c[1].outTangent, 2.0f);

    struct Case {
        float in, out, weight, expected;
    };
    // Weight 0 averages the two tangents, (1 + 3) / 2 = 2; -1 takes the in side and 1 the out
    // side, and 5 is held to 1. An infinite tangent counts as 0, so (0 + 3) / 2 = 1.5.
    for (const Case& k : {Case{1, 3, 0, 2}, Case{1, 3, 1, 3}, Case{1, 3, -1, 1}, Case{1, 3, 5, 3}, Case{kInf, 3, 0, 1.5f}}) {
        AnimationCurve s({Keyframe(0, 0, k.in, k.out)});
        s.SmoothTangents(0, k.weight);
        EXPECT_EQ(s[0].inTangent, k.expected);
        EXPECT_EQ(s[0].outTangent, k.expected);
    }
    EXPECT_THROW(c.SmoothTangents(3, 0), IndexOutOfRangeException);
}

} // namespace
