/*
 * Checks the random generator's raw words, its repeatability and the bounds of its ranges. The
 * generator is reached through static calls that share one state, so InitState comes before the
 * draws whose results matter, and each further draw advances the same stream. Bounds are checked
 * on many draws from fixed seeds, which keeps the outcomes repeatable.
 */
#include "engine/math/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using Engine::Random;

// The algorithm is fixed: these words pin xorshift128 with its seeding.
TEST(RandomTest, SeedsGiveTheDocumentedStream) {
    struct Case {
        int seed;
        std::uint32_t words[4];
    };
    const Case cases[] = {
        {0, {1900725526u, 1900725046u, 559298752u, 107093222u}},
        {42, {4076870683u, 2922739962u, 1700172395u, 2620808347u}},
        {-1, {110471304u, 1451848272u, 305508131u, 3111582328u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Random::InitState(c.seed);
        for (std::uint32_t word : c.words) EXPECT_EQ(Random::NextUInt(), word);
    }
}

TEST(RandomTest, SameSeedRepeatsTheDraws) {
    Random::InitState(5);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) first.push_back(Random::value());
    Random::InitState(5);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::value(), first[i]);
    Random::InitState(6);
    int same = 0;
    for (int i = 0; i < 50; ++i) same += Random::value() == first[i];
    // A few chance matches between the two streams are tolerated; a seed that was ignored would
    // match far more often.
    EXPECT_LT(same, 5);
}

TEST(RandomTest, IntRangeExcludesTheMaximumAndReachesEveryValue) {
    Random::InitState(3);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::Range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    // The five values are -2, -1, 0, 1 and 2.
    EXPECT_EQ(seen.size(), 5u);

    EXPECT_EQ(Random::Range(7, 7), 7);  // empty range: the minimum
    EXPECT_EQ(Random::Range(7, 3), 7);
    for (int i = 0; i < 100; ++i) {  // the widest range does not overflow
        // The span is 2^32 - 1, too large for a signed 32-bit int.
        const int v = Random::Range(INT32_MIN, INT32_MAX);
        ASSERT_LT(v, INT32_MAX);
    }
}

TEST(RandomTest, ValueAndFloatRangeStayInsideTheirBounds) {
    Random::InitState(9);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 10000; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        const float r = Random::Range(-1.5f, 2.5f);
        ASSERT_GE(r, -1.5f);
        // Unlike the integer overload, the float range may return its maximum.
        ASSERT_LE(r, 2.5f);
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f);
    EXPECT_EQ(Random::Range(4.0f, 4.0f), 4.0f);
}

} // namespace
