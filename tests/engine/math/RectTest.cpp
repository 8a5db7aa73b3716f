/*
 * Checks the rectangle's derived values and its two hit tests. A rectangle is given by its minimum
 * corner and size, so the corners (1, 2) and (4, 6) make a size of 3 by 4 and a center of (2.5,
 * 4).
 */
#include <gtest/gtest.h>

#include "engine/math/Rect.h"

using namespace Engine;

TEST(RectTest, EdgesCenterAndMinMaxRect) {
    const Rect r = Rect::MinMaxRect(1, 2, 4, 6);
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    EXPECT_EQ(r.xMax(), 4.0f);
    EXPECT_EQ(r.yMax(), 6.0f);
    EXPECT_EQ(r.center(), Vector2(2.5f, 4));
    EXPECT_EQ(r.size(), Vector2(3, 4));
    EXPECT_EQ(r.position(), Vector2(1, 2));
    EXPECT_EQ(Rect(Vector2(1, 2), Vector2(3, 4)), r);
}

// With the maximum edges left out, two rectangles side by side never both claim a point on their
// shared edge: x = 10 belongs to the right-hand one.
TEST(RectTest, ContainsIncludesMinEdgesOnly) {
    const Rect r(0, 0, 10, 5);
    const std::pair<Vector2, bool> cases[] = {
        {{0, 0}, true},     {{5, 2.5f}, true},  {{9.99f, 4.99f}, true}, {{10, 0}, false},
        {{0, 5}, false},    {{10, 5}, false},   {{-0.01f, 1}, false},   {{3, -0.01f}, false},
        {{0, 4.999f}, true},
    };
    for (const auto& [p, inside] : cases) {
        SCOPED_TRACE(p.ToString());
        EXPECT_EQ(r.Contains(p), inside);
    }
}

TEST(RectTest, OverlapsNeedsSharedInterior) {
    const Rect r(0, 0, 10, 10);
    const std::pair<Rect, bool> cases[] = {
        {{5, 5, 10, 10}, true},     // partial
        {{2, 2, 1, 1}, true},       // inside
        {{-5, -5, 20, 20}, true},   // encloses
        {{10, 0, 5, 5}, false},     // touches right edge
        {{0, -5, 5, 5}, false},     // touches bottom edge
        {{10, 10, 1, 1}, false},    // touches corner
        {{9.9f, 9.9f, 1, 1}, true}, // overlaps corner
        {{20, 20, 1, 1}, false},
    };
    for (const auto& [other, expected] : cases) {
        SCOPED_TRACE(other.ToString());
        EXPECT_EQ(r.Overlaps(other), expected);
        // The answer must not depend on which rectangle is asked.
        EXPECT_EQ(other.Overlaps(r), expected);
    }
}
