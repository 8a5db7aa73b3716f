// Math values from scripts: construction, arithmetic, statics, rotation, equality and sharing.
#include <gtest/gtest.h>

#include <string>

#include "support/LuaFixture.h"

namespace {

using LuaMath = CorvaneTest::LuaFixture;

// One table row, pairing a piece of Lua with the exact text it must produce. In the computing
// tests that text is the value of the expression, so each row ends in tostring, string.format or a
// concatenation. In the argument test it is the message of the error raised.
struct Case {
    const char* expression;
    const char* expected;
};

// Results are turned into text inside Lua, so floats are compared after rounding to a few decimals
// and not bit by bit. Normalizing (0, 3, 4) divides by its length 5 and must print as (0.00, 0.60,
// 0.80).
TEST_F(LuaMath, ValuesComputeAsTheHostDoes) {
    // Several rows pin down edge cases. Components left out read as zero, and a Color built from
    // three numbers gets alpha 1. Lerp holds a factor of 2 at 1 and answers 10, while
    // LerpUnclamped goes on to 20. MoveTowards with a step of 3 stops at a target only 1 away.
    // Rect.Contains leaves out the far edge, so x = 10 is outside a rect that is 10 wide. Scaling
    // a Color scales alpha too.
    const Case cases[] = {
        {"tostring(Vector3(1, 2, 3) + Vector3(1, 1, 1))", "(2.00, 3.00, 4.00)"},
        {"tostring(Vector3(1, 2, 3) - Vector3.one)", "(0.00, 1.00, 2.00)"},
        {"tostring(Vector3(1, 2, 3) * 2)", "(2.00, 4.00, 6.00)"},
        {"tostring(2 * Vector3.New(1, 2, 3))", "(2.00, 4.00, 6.00)"},
        {"tostring(Vector3(2, 4, 6) / 2)", "(1.00, 2.00, 3.00)"},
        {"tostring(-Vector2(1, -2))", "(-1.00, 2.00)"},
        {"tostring(Vector4(1, 2, 3, 4) + Vector4.one)", "(2.00, 3.00, 4.00, 5.00)"},
        {"tostring(Vector3(1, 2))", "(1.00, 2.00, 0.00)"},
        {"tostring(Vector3())", "(0.00, 0.00, 0.00)"},
        {"tostring(Vector3(Vector2(1, 2)))", "(1.00, 2.00, 0.00)"},
        {"tostring(Vector2(Vector3(1, 2, 3)))", "(1.00, 2.00)"},
        {"tostring(Vector4(Vector3(1, 2, 3), 1))", "(1.00, 2.00, 3.00, 1.00)"},
        {"tostring(Vector3.Cross(Vector3.right, Vector3.up))", "(0.00, 0.00, 1.00)"},
        {"string.format('%.2f', Vector3.Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)))", "32.00"},
        {"string.format('%.2f', Vector3(3, 4, 0).magnitude)", "5.00"},
        {"string.format('%.2f', Vector3(3, 4, 0).sqrMagnitude)", "25.00"},
        {"tostring(Vector3(0, 3, 4).normalized)", "(0.00, 0.60, 0.80)"},
        {"tostring(Vector3.Normalize(Vector3(0, 0, 9)))", "(0.00, 0.00, 1.00)"},
        {"string.format('%.2f', Vector3.Distance(Vector3.zero, Vector3(0, 3, 4)))", "5.00"},
        {"string.format('%.2f', Vector3.Angle(Vector3.right, Vector3.up))", "90.00"},
        {"string.format('%.2f', Vector2.Angle(Vector2.right, Vector2(1, 1)))", "45.00"},
        {"tostring(Vector3.MoveTowards(Vector3.zero, Vector3(10, 0, 0), 3))", "(3.00, 0.00, 0.00)"},
        {"tostring(Vector3.MoveTowards(Vector3.zero, Vector3(1, 0, 0), 3))", "(1.00, 0.00, 0.00)"},
        {"tostring(Vector3.Lerp(Vector3.zero, Vector3(10, 0, 0), 2))", "(10.00, 0.00, 0.00)"},
        {"tostring(Vector3.LerpUnclamped(Vector3.zero, Vector3(10, 0, 0), 2))", "(20.00, 0.00, 0.00)"},
        {"tostring(Vector3.Scale(Vector3(1, 2, 3), Vector3(2, 2, 2)))", "(2.00, 4.00, 6.00)"},
        {"tostring(Vector3.Min(Vector3(1, 5, 3), Vector3(4, 2, 6)))", "(1.00, 2.00, 3.00)"},
        {"tostring(Vector3.Max(Vector3(1, 5, 3), Vector3(4, 2, 6)))", "(4.00, 5.00, 6.00)"},
        {"tostring(Vector3.ClampMagnitude(Vector3(0, 0, 10), 2))", "(0.00, 0.00, 2.00)"},
        {"'at ' .. Vector2(1, 2)", "at (1.00, 2.00)"},
        {"tostring(Color.red * 0.5)", "RGBA(0.500, 0.000, 0.000, 0.500)"},
        {"tostring(Color(1, 1, 1) * Color(0.5, 0.25, 0, 1))", "RGBA(0.500, 0.250, 0.000, 1.000)"},
        {"tostring(Color.Lerp(Color.black, Color.white, 0.5))", "RGBA(0.500, 0.500, 0.500, 1.000)"},
        {"tostring(Rect(0, 0, 10, 20))", "(x:0.00, y:0.00, width:10.00, height:20.00)"},
        {"tostring(Rect(0, 0, 10, 20).center)", "(5.00, 10.00)"},
        {"tostring(Rect(Vector2(1, 2), Vector2(3, 4)).max)", "(4.00, 6.00)"},
        {"tostring(Rect(0, 0, 10, 10):Contains(Vector2(5, 5)))", "true"},
        {"tostring(Rect(0, 0, 10, 10):Contains(Vector3(10, 5, 0)))", "false"},
        {"tostring(Rect(0, 0, 10, 10):Overlaps(Rect(5, 5, 10, 10)))", "true"},
        {"string.format('%.2f', Mathf.Clamp(15, 0, 10))", "10.00"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed expression tells which
    // row failed.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression).AsString(), c.expected) << c.expression;
}

// Rotations are mostly checked by what they do to a vector, which avoids depending on the sign of
// a quaternion's components.
TEST_F(LuaMath, QuaternionsRotateVectors) {
    // The Inverse row undoes the first one: if 90 degrees about y takes forward to right, the
    // inverse must take right back to forward. Two turns of 45 degrees compose to one of 90, and
    // Slerp at 0.5 between 0 and 90 degrees gives 45. A Quaternion built without arguments is the
    // identity with w = 1, not four zeros.
    const Case cases[] = {
        // A positive turn about y takes forward toward right.
        {"tostring(Quaternion.Euler(0, 90, 0) * Vector3.forward)", "(1.00, 0.00, 0.00)"},
        {"tostring(Quaternion.AngleAxis(90, Vector3.up) * Vector3.forward)", "(1.00, 0.00, 0.00)"},
        {"tostring(Quaternion.identity * Vector3(1, 2, 3))", "(1.00, 2.00, 3.00)"},
        {"tostring(Quaternion.LookRotation(Vector3.right) * Vector3.forward)", "(1.00, 0.00, 0.00)"},
        {"tostring(Quaternion.Inverse(Quaternion.Euler(0, 90, 0)) * Vector3.right)", "(0.00, 0.00, 1.00)"},
        {"tostring(Quaternion.Euler(10, 20, 30).eulerAngles)", "(10.00, 20.00, 30.00)"},
        {"tostring(Quaternion.Euler(Vector3(0, 45, 0)) * Quaternion.Euler(0, 45, 0) == Quaternion.Euler(0, 90, 0))",
         "true"},
        {"tostring(Quaternion.Slerp(Quaternion.identity, Quaternion.Euler(0, 90, 0), 0.5).eulerAngles)",
         "(0.00, 45.00, 0.00)"},
        {"string.format('%.2f', Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 30, 0)))", "30.00"},
        {"tostring(Quaternion())", "(0.00000, 0.00000, 0.00000, 1.00000)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression).AsString(), c.expected) << c.expression;
}

// Both sides of a comparison are separate expressions, so a true answer shows that contents are
// compared and not object identity.
TEST_F(LuaMath, EqualityComparesValuesOfOneKind) {
    EXPECT_TRUE(Eval("Vector3(1, 2, 3) == Vector3(1, 2, 3)").AsBool());
    EXPECT_TRUE(Eval("Vector3(1, 2, 3) ~= Vector3(1, 2, 4)").AsBool());
    // The Vector3 constructor would turn this Vector2 into (1, 2, 0), but equality does no such
    // conversion: values of different kinds are unequal.
    EXPECT_FALSE(Eval("Vector3(1, 2, 0) == Vector2(1, 2)").AsBool());
    EXPECT_TRUE(Eval("Color.red == Color(1, 0, 0, 1)").AsBool());
    EXPECT_TRUE(Eval("Rect(1, 2, 3, 4) == Rect(1, 2, 3, 4)").AsBool());
    EXPECT_TRUE(Eval("Quaternion.identity == Quaternion(0, 0, 0, 1)").AsBool());
}

// Math values behave as references in Lua: assigning one to another variable makes no copy.
// Scripts that want an independent vector have to construct one.
TEST_F(LuaMath, AssignmentSharesAValueAndConstantsAreFresh) {
    // Both names refer to one vector, so the write through b must show up in a.x.
    Run("a = Vector3(1, 2, 3); b = a; b.x = 5");
    EXPECT_EQ(Eval("a.x").AsNumber(), 5.0);
    // Changing a vector obtained from Vector3.zero must not alter what the next read of the
    // constant gives, or one script could spoil it for the others.
    Run("z = Vector3.zero; z.y = 7");
    EXPECT_EQ(Eval("Vector3.zero.y").AsNumber(), 0.0);
    // The constant's own slot refuses assignment. The prefix test:1: is the chunk name and line
    // that Lua errors carry here.
    EXPECT_EQ(ErrorOf("Vector3.zero = Vector3.one"), "test:1: property 'zero' is read only");
    // Drops the globals so that they no longer keep the test's vectors reachable.
    Run("a = nil; b = nil; z = nil");
}

// The message gives the position of the argument counted from 1, the function, the expected type
// and the one received. A math value is reported under its own type name, as in "got Vector2", and
// is not converted to Vector3 on the way in.
TEST_F(LuaMath, WrongArgumentTypesAreNamed) {
    const Case cases[] = {
        {"Vector3.Dot(Vector3.one, 5)", "test:1: bad argument #2 to 'Dot' (Vector3 expected, got number)"},
        {"Vector3.Distance('a', Vector3.one)", "test:1: bad argument #1 to 'Distance' (Vector3 expected, got string)"},
        {"Quaternion.AngleAxis(90, Vector2.up)",
         "test:1: bad argument #2 to 'AngleAxis' (Vector3 expected, got Vector2)"},
        {"local v = Vector3.one; v.x = 'wide'", "test:1: bad value for property 'x' (number expected, got string)"},
    };
    // ErrorOf takes statements as well as calls, as the row with a local variable shows.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.expected) << c.expression;
}

} // namespace
