/*
 * Pins down what Mathx returns for number formatting, clipping and random draws, and what its type
 * description offers by name. Most tests walk a table of cases and trace the inputs, so a failure
 * shows which row broke. The random tests share the engine's generator: they seed it, note its
 * draws, seed it again and expect Mathx to follow the same sequence. Seeding before each pass is
 * therefore essential.
 */
#include "util/Mathx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/Variant.h"
#include "engine/math/Random.h"
#include "engine/reflect/TypeInfo.h"

namespace {

using Corvane::Mathx;

// The separator counts digits only, so -100 gets no comma after its sign. The smallest 64-bit
// value is included because its magnitude does not fit the signed type, so simply negating it
// would overflow.
TEST(MathxTest, ToThousandStringOfIntegers) {
    struct Case {
        std::int64_t number;
        int floatBit;
        bool fix0;
        const char* expected;
    };
    const Case cases[] = {
        {1234567, 0, false, "1,234,567"},
        {-1234, 0, false, "-1,234"},
        {123, 0, false, "123"},
        {0, 0, false, "0"},
        {1000, 0, false, "1,000"},
        {-100, 0, false, "-100"},
        {999999, 0, false, "999,999"},
        {1234, 2, true, "1,234"},  // a whole value keeps no fraction part
        // Beyond a float's seven digits the integer's own digits are kept.
        {123456789012, 2, false, "123,456,789,012"},
        {std::numeric_limits<std::int64_t>::min(), 0, false, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Mathx::toThousandString(c.number, c.floatBit, c.fix0), c.expected);
    }
    // Leaves floatBit and fix0 to their defaults.
    EXPECT_EQ(Mathx::toThousandString(1234567), "1,234,567");  // plain int argument
}

TEST(MathxTest, ToThousandStringOfFloats) {
    struct Case {
        float number;
        int floatBit;
        bool fix0;
        const char* expected;
    };
    const Case cases[] = {
        {1234.5f, 2, true, "1,234.50"},
        {1234.0f, 2, true, "1,234"},
        {1234.567f, 2, false, "1,234.56"},  // cut off, not carried up
        {1234.5f, 0, false, "1,234.5"},     // no floatBit: the text as it is
        {-1234.567f, 2, false, "-1,234.56"},  // the magnitude is cut, towards zero
        {0.53f, 2, false, "0.53"},          // the decimal value, not 52.99998 hundredths
        {1.05f, 2, true, "1.05"},
        {0.5f, 3, true, "0.500"},
        {1234.5678f, 3, false, "1,234.567"},
        {1234567.0f, 0, false, "1,234,567"},
        {0.1f, 0, false, "0.1"},
        {123.456789f, 0, false, "123.4568"},  // seven significant digits
        {-0.001f, 2, false, "0"},             // cut to zero: no sign
        {123456789.0f, 0, false, "123,456,800"},  // beyond seven digits: padded, no exponent
        {0.00001f, 0, false, "0.00001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " floatBit " << c.floatBit << " fix0 " << c.fix0);
        EXPECT_EQ(Mathx::toThousandString(c.number, c.floatBit, c.fix0), c.expected);
    }
}

// Unlike the text formatting above, which cuts towards zero, clipping goes down: -1.231 at two
// decimals gives -1.24, and -9.999 gives -10. A negative floatBit acts like 0.
TEST(MathxTest, ClipFloatFloorsTowardsMinusInfinity) {
    struct Case {
        float number;
        int floatBit;
        float expected;
    };
    const Case cases[] = {
        {1.239f, 2, 1.23f},   {1.5f, 0, 1.0f},     {1.5f, -1, 1.0f},   {-1.231f, 2, -1.24f},
        {-1.5f, 0, -2.0f},    {-2.0f, 0, -2.0f},   {0.53f, 2, 0.53f},  {0.251f, 3, 0.251f},
        {-0.001f, 2, -0.01f}, {99.999f, 2, 99.99f}, {-9.999f, 2, -10.0f}, {0.0f, 3, 0.0f},
        {12345678.0f, 1, 12345678.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " floatBit " << c.floatBit);
        // The comparison is exact, so 0.53 must come back as the same float and not drop to 0.52
        // through a scaling error.
        EXPECT_EQ(Mathx::clipFloat(c.number, c.floatBit), c.expected);
    }
}

// Below 10,000,000 the digits stay in full. From there the value is divided by 10,000 and marked 万
// (or w for artFont), and from 10,000,000,000 it is divided by 100,000,000 and marked 亿 (or y). So
// 12,345,678 is 1234.5678 units, shown as "1234.5万" with one decimal. Zero decimals are not
// padded: 10,000,000 with floatBit 2 is "1000万".
TEST(MathxTest, NumberAbbrPicksTheUnitAndCutsDecimals) {
    struct Case {
        std::int64_t number;
        int floatBit;
        bool artFont;
        const char* expected;
    };
    const Case cases[] = {
        {9'999'999, 0, false, "9999999"},
        {9'999'999, 2, false, "9999999"},
        {12'345'678, 0, false, "1234万"},
        {12'345'678, 1, false, "1234.5万"},
        {12'345'678, 0, true, "1234w"},
        {12'345'678, -1, false, "1234万"},
        {10'000'000, 2, false, "1000万"},
        {9'999'999'999, 2, false, "999999.99万"},  // cut, never carried up to 1000000
        {10'000'000'000, 0, false, "100亿"},
        {25'000'000'000, 0, false, "250亿"},
        {25'000'000'000, 0, true, "250y"},
        {25'012'345'678, 3, false, "250.123亿"},
        {std::numeric_limits<std::int64_t>::max(), 0, false, "92233720368亿"},
        {-12'345'678, 1, false, "-12345678"},  // below the first unit
        {0, 2, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " floatBit " << c.floatBit << " art " << c.artFont);
        EXPECT_EQ(Mathx::numberAbbr(c.number, c.floatBit, c.artFont), c.expected);
    }
}

// Works on text: ".0" is added only when floatBit is positive and no decimals are there. A
// trailing point gets just the zero, and an empty string becomes ".0".
TEST(MathxTest, FixFloat0EnsuresOneDecimal) {
    struct Case {
        const char* number;
        int floatBit;
        const char* expected;
    };
    const Case cases[] = {
        {"12", 2, "12.0"}, {"12.5", 2, "12.5"}, {"12", 0, "12"}, {"12", -1, "12"},
        {"12.", 1, "12.0"}, {"1,234", 1, "1,234.0"}, {"", 1, ".0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.number << "\" floatBit " << c.floatBit);
        EXPECT_EQ(Mathx::fixFloat0(c.number, c.floatBit), c.expected);
    }
}

// Each draw of randomTrue/randomFalse is one Range(0, 10000) of the host's generator: replaying
// the same seed gives the draws r, and the result must be r <= threshold.
TEST(MathxTest, RandomDrawsCompareWithTenThousandths) {
    struct Case {
        float rate;
        int threshold;  // randomTrue is true exactly when r <= threshold
    };
    // The threshold is the rate in ten-thousandths, cut to an integer: 0.12345 gives 1234. Draws
    // run from 0 to 9999, so 9999 accepts all of them, and rates above 1 stop there. Rate 0 still
    // accepts the draw 0; only a negative rate, with threshold -1, accepts none.
    const Case cases[] = {{0.0f, 0}, {0.5f, 5000}, {0.12345f, 1234}, {0.9999f, 9999},
                          {1.0f, 9999}, {2.0f, 9999}, {-0.0001f, -1}, {-1.0f, -1}};
    constexpr int kDraws = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Engine::Random::InitState(7);
        std::vector<int> draws;
        for (int i = 0; i < kDraws; ++i) draws.push_back(Engine::Random::Range(0, 10000));

        // Starts the same sequence again. Each call must use exactly one draw, or all later
        // results would be compared with the wrong r.
        Engine::Random::InitState(7);
        int trues = 0;
        for (int i = 0; i < kDraws; ++i) {
            const bool expected = draws[i] <= c.threshold;
            // ASSERT rather than EXPECT: one mismatch ends the test instead of reporting up to
            // 20000 of them.
            ASSERT_EQ(Mathx::randomTrue(c.rate), expected) << "draw " << i << " r " << draws[i];
            trues += expected;
        }
        Engine::Random::InitState(7);
        for (int i = 0; i < kDraws; ++i) ASSERT_EQ(Mathx::randomFalse(c.rate), draws[i] > c.threshold);
        Engine::Random::InitState(7);
        // randomBool returns its flag when the draw is within the threshold and the opposite
        // otherwise, so with a false flag a hit gives false.
        for (int i = 0; i < kDraws; ++i) ASSERT_EQ(Mathx::randomBool(i % 2 == 0, c.rate), (draws[i] <= c.threshold) == (i % 2 == 0));
        if (c.threshold >= 9999) {
            EXPECT_EQ(trues, kDraws);
        }
        if (c.threshold < 0) {
            EXPECT_EQ(trues, 0);
        }
    }
}

// Rate 0 is true for the draw 0 alone, one in 10000, hence about 20 in 200000 calls. The fixed
// seed keeps the count the same from run to run.
TEST(MathxTest, RandomTrueOfZeroIsRareButNotNever) {
    Engine::Random::InitState(2024);
    int trues = 0;
    for (int i = 0; i < 200000; ++i) trues += Mathx::randomTrue(0.0f);
    EXPECT_GT(trues, 0);
    EXPECT_LT(trues, 60);  // about 20 expected
}

TEST(MathxTest, RandomIntIsTheGeneratorsRange) {
    Engine::Random::InitState(11);
    std::vector<int> draws;
    // The upper bound is excluded: the values run from -3 to 3.
    for (int i = 0; i < 100; ++i) draws.push_back(Engine::Random::Range(-3, 4));
    Engine::Random::InitState(11);
    for (int i = 0; i < 100; ++i) {
        const int v = Mathx::randomInt(-3, 4);
        EXPECT_EQ(v, draws[i]);
        EXPECT_GE(v, -3);
        EXPECT_LT(v, 4);
    }
}

TEST(MathxTest, DescriptionExportsTheStaticOperations) {
    const Engine::TypeInfo* info = Engine::TypeInfo::Find("Mathx");
    // ASSERT, since the pointer is used right below.
    ASSERT_NE(info, nullptr);
    for (const char* name : {"toThousandString", "clipFloat", "numberAbbr", "fixFloat0", "randomInt", "randomTrue",
                             "randomFalse", "randomBool"}) {
        const Engine::MemberInfo* m = info->FindMember(name);
        ASSERT_NE(m, nullptr) << name;
        // Static methods need no object, which is why the call below passes nullptr as the
        // instance.
        EXPECT_EQ(m->kind, Engine::MemberKind::StaticMethod) << name;
    }
    // Calls through the description must give the same text as the direct call in the table above:
    // one decimal and no artFont.
    const Engine::Variant args[] = {Engine::Variant(12'345'678LL), Engine::Variant(1LL), Engine::Variant(false)};
    EXPECT_EQ(info->FindMember("numberAbbr")->invoke(nullptr, args).AsString(), "1234.5万");
}

} // namespace
