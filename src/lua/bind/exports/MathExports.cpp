// The math value types as scripts see them: Vector2/3/4, Quaternion, Color, Rect and Mathf.
//
// Values are userdata boxes: assigning one Lua variable to another shares the box (as with
// tables), while every read of a host property (`t.position`) makes a fresh copy. Instance
// and static forms of one name would be indistinguishable on the stack (v:Normalize() and
// Vector3.Normalize(v) push the same arguments), so such names have one meaning here: they
// answer a new value and leave their arguments alone.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Variant.h"
#include "engine/math/Color.h"
#include "engine/math/MathUtil.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "lua/bind/ClassBuilder.h"

namespace Engine::Lua {

namespace {

// ---- Operators shared by the vector-like types --------------------------------------------------

template <class V>
V Add(const V& a, const V& b) {
    // Both operands are const and the sum is a new value, so a + b in Lua changes neither box.
    return a + b;
}
template <class V>
V Sub(const V& a, const V& b) {
    return a - b;
}
// Handles v * 2, with the vector on the left; TimesLeft is its mirror image.
template <class V>
V Times(const V& a, float s) {
    return a * s;
}
// Handles 2 * v. Lua looks for __mul on the left operand first, finds none on a number and takes
// the vector's, but keeps the operand order, so the call arrives as (2, v) and would not fit
// Times.
template <class V>
V TimesLeft(float s, const V& a) {
    return s * a;
}
// Only a vector divided by a number has a form; there is no counterpart for a number on the left.
template <class V>
V Divide(const V& a, float s) {
    return a / s;
}
// Lua hands unary operators their operand twice.
template <class V>
V Negate(const V& a, const V&) {
    return -a;
}
template <class V>
bool Equal(const V& a, const V& b) {
    // Whether the comparison is exact or allows a tolerance is decided by the type's own
    // operator==.
    return a == b;
}
// Lua asks one operand's __eq for any two userdata; values of different kinds never match.
bool NeverEqual(const Variant&, const Variant&) { return false; }
template <class V>
std::string Text(const V& v) {
    return v.ToString();
}
// Handles "at " .. v. Concatenation in Lua groups from the right, so in "at " .. v .. "!" the pair
// v .. "!" goes through ConcatLeft first, and what remains is a join of two plain strings.
template <class V>
std::string ConcatRight(const std::string& s, const V& v) {
    return s + v.ToString();
}
template <class V>
std::string ConcatLeft(const V& v, const std::string& s) {
    return v.ToString() + s;
}

// V is named by the caller and R is deduced from the registrar, as in Operators<Vector3>(r). V
// needs all the arithmetic used here, including unary minus, or the instantiation fails to
// compile.
template <class V, class R>
void Operators(R& r) {
    r.meta("__add", &Add<V>);
    r.meta("__sub", &Sub<V>);
    r.meta("__mul", &Times<V>);
    // The second handler for __mul; which of the two runs depends on the side the number stands
    // on.
    r.meta("__mul", &TimesLeft<V>);
    r.meta("__div", &Divide<V>);
    r.meta("__unm", &Negate<V>);
}

// Kept apart from Operators because Quaternion, Color and Rect take the comparison and text
// handlers without the shared arithmetic set.
template <class V, class R>
void Comparison(R& r) {
    r.meta("__eq", &Equal<V>);
    r.meta("__eq", &NeverEqual);
    r.meta("__tostring", &Text<V>);
    r.meta("__concat", &ConcatRight<V>);
    r.meta("__concat", &ConcatLeft<V>);
}

// ---- Statics the host's vectors leave to callers -------------------------------------------------

template <class V>
V MoveTowards(const V& current, const V& target, float maxDistanceDelta) {
    // From (0, 0, 0) towards (3, 4, 0) with a step of 2, the distance is 5 and the result is (1.2,
    // 1.6, 0). With a step of 5 or more the target itself is returned, so the move never
    // overshoots.
    const V delta = target - current;
    const float distance = delta.magnitude();
    // The zero test matters for a negative step: with current equal to target and a step of -1,
    // the first test fails and the line below would divide by zero.
    if (distance <= maxDistanceDelta || distance == 0.0f) return target;
    // Dividing first gives a unit direction, which is then scaled to the step. A negative step
    // therefore moves away from the target.
    return current + delta / distance * maxDistanceDelta;
}

template <class V>
V ClampMagnitude(const V& v, float maxLength) {
    // (3, 4) has length 5: a limit of 2 gives (1.2, 1.6), and a limit of 10 gives the vector back
    // unchanged.
    const float m = v.magnitude();
    // A zero vector exceeds a negative limit, so the second test keeps it from being divided by
    // its zero length.
    return m > maxLength && m > 0.0f ? v / m * maxLength : v;
}

// Unsigned angle in degrees; 0 when either vector is (near) zero.
template <class V>
float Angle(const V& from, const V& to) {
    // One square root of the product of the squared lengths replaces two separate ones. For (1, 0)
    // and (1, 1) this is the root of 2; the dot product 1 divided by it is about 0.707, which
    // gives 45 degrees.
    const float d = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    // The limit applies to the product of both lengths: two vectors of length 1e-8 give 1e-16 and
    // count as zero.
    if (d < 1e-15f) return 0.0f;
    // Rounding can push the quotient for parallel vectors slightly past 1, where acos would answer
    // NaN; the clamp keeps it in range.
    return std::acos(std::clamp(V::Dot(from, to) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

// Since the argument stays as it is, v:Normalize() on a line of its own has no effect: the script
// must keep the result.
template <class V>
V Normalized(const V& v) {
    return v.normalized();
}

// Holds what Vector2, Vector3 and Vector4 have in common. Angle is not part of it, as only the
// first two register it.
template <class V, class R>
void VectorStatics(R& r) {
    r.method("Dot", &V::Dot);
    r.method("Distance", &V::Distance);
    r.method("Lerp", &V::Lerp);
    r.method("LerpUnclamped", &V::LerpUnclamped);
    // Scale is overloaded; the cast picks the static form that takes two vectors and returns a new
    // one, in line with the rule for shared names above.
    r.method("Scale", static_cast<V (*)(const V&, const V&)>(&V::Scale));
    r.method("Min", &V::Min);
    r.method("Max", &V::Max);
    r.method("MoveTowards", &MoveTowards<V>);
    r.method("ClampMagnitude", &ClampMagnitude<V>);
    r.method("Normalize", &Normalized<V>);
    // Registered as properties, so scripts write v.magnitude without parentheses.
    r.property("magnitude", &V::magnitude);
    r.property("sqrMagnitude", &V::sqrMagnitude);
    r.property("normalized", &V::normalized);
}

// ---- Conveniences that are not host members -------------------------------------------------------

bool RectContains3(const Rect& rect, const Vector3& point) { return rect.Contains(static_cast<Vector2>(point)); }

// Leaves the up direction to the default argument of Quaternion::LookRotation, which a pointer to
// that function would not carry.
Quaternion LookRotationForward(const Vector3& forward) { return Quaternion::LookRotation(forward); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;

CORVANE_LUA_EXPORT_AS(Vector2, "Vector2", [](auto& r) {
    r.summary("Two-component vector (screen positions, UI layout).");
    r.field("x", &Vector2::x);
    r.field("y", &Vector2::y);
    r.method("New", +[] { return Vector2(); });
    r.method("New", +[](float x, float y) { return Vector2(x, y); });
    // This form and the next both take one argument; the type of the box passed tells them apart.
    r.method("New", +[](const Vector3& v) { return static_cast<Vector2>(v); });
    r.method("New", +[](const Vector4& v) { return static_cast<Vector2>(v); });
    // Each read makes a new box, so after local p = Vector2.zero, setting p.x = 5 does not alter
    // what the next Vector2.zero gives.
    r.property("zero", &Vector2::zero);
    r.property("one", &Vector2::one);
    r.property("up", &Vector2::up);
    r.property("down", &Vector2::down);
    r.property("left", &Vector2::left);
    r.property("right", &Vector2::right);
    Lua::VectorStatics<Vector2>(r);
    // Registered here and not in VectorStatics, because Vector4 does without it.
    r.method("Angle", &Lua::Angle<Vector2>);
    Lua::Operators<Vector2>(r);
    Lua::Comparison<Vector2>(r);
})

CORVANE_LUA_EXPORT_AS(Vector3, "Vector3", [](auto& r) {
    r.summary("Three-component vector (positions, directions, scales); left-handed, y up.");
    r.field("x", &Vector3::x);
    r.field("y", &Vector3::y);
    r.field("z", &Vector3::z);
    r.method("New", +[] { return Vector3(); });
    // With two numbers, z is left to the Vector3 constructor.
    r.method("New", +[](float x, float y) { return Vector3(x, y); });
    r.method("New", +[](float x, float y, float z) { return Vector3(x, y, z); });
    r.method("New", +[](const Vector2& v) { return Vector3(v); });
    r.method("New", +[](const Vector4& v) { return static_cast<Vector3>(v); });
    r.property("zero", &Vector3::zero);
    r.property("one", &Vector3::one);
    r.property("up", &Vector3::up);
    r.property("down", &Vector3::down);
    r.property("left", &Vector3::left);
    r.property("right", &Vector3::right);
    r.property("forward", &Vector3::forward);
    r.property("back", &Vector3::back);
    Lua::VectorStatics<Vector3>(r);
    // The order of the arguments counts: swapping them reverses the direction of the result.
    r.method("Cross", &Vector3::Cross);
    r.method("Angle", &Lua::Angle<Vector3>);
    Lua::Operators<Vector3>(r);
    Lua::Comparison<Vector3>(r);
})

CORVANE_LUA_EXPORT_AS(Vector4, "Vector4", [](auto& r) {
    r.summary("Four-component vector (homogeneous coordinates, shader parameters).");
    r.field("x", &Vector4::x);
    r.field("y", &Vector4::y);
    r.field("z", &Vector4::z);
    r.field("w", &Vector4::w);
    r.method("New", +[] { return Vector4(); });
    r.method("New", +[](float x, float y) { return Vector4(x, y); });
    r.method("New", +[](float x, float y, float z) { return Vector4(x, y, z); });
    r.method("New", +[](float x, float y, float z, float w) { return Vector4(x, y, z, w); });
    r.method("New", +[](const Vector2& v) { return Vector4(v); });
    r.method("New", +[](const Vector3& v) { return Vector4(v); });
    // Shares its count of two arguments with the form taking x and y; a Vector3 in first place
    // instead of a number selects this one.
    r.method("New", +[](const Vector3& v, float w) { return Vector4(v, w); });
    r.property("zero", &Vector4::zero);
    r.property("one", &Vector4::one);
    Lua::VectorStatics<Vector4>(r);
    Lua::Operators<Vector4>(r);
    Lua::Comparison<Vector4>(r);
})

CORVANE_LUA_EXPORT_AS(Quaternion, "Quaternion", [](auto& r) {
    r.summary("Unit quaternion rotation; Euler angles in degrees (z, then x, then y).");
    // Components can be written one by one, and nothing registered here restores unit length
    // afterwards. A script that edits them can take the normalized property, which answers a new
    // value.
    r.field("x", &Quaternion::x);
    r.field("y", &Quaternion::y);
    r.field("z", &Quaternion::z);
    r.field("w", &Quaternion::w);
    r.method("New", +[] { return Quaternion(); });
    r.method("New", +[](float x, float y, float z, float w) { return Quaternion(x, y, z, w); });
    r.property("identity", &Quaternion::identity);
    // Both overloads of Euler are offered, so three angles or one Vector3 of angles will do.
    r.method("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler));
    r.method("Euler", static_cast<Quaternion (*)(const Vector3&)>(&Quaternion::Euler));
    r.method("AngleAxis", &Quaternion::AngleAxis);
    r.method("FromToRotation", &Quaternion::FromToRotation);
    // LookRotation answers to one argument through the wrapper and to two through the host
    // function on the next line, where the script chooses the up direction.
    r.method("LookRotation", &Lua::LookRotationForward);
    r.method("LookRotation", &Quaternion::LookRotation);
    r.method("Dot", &Quaternion::Dot);
    r.method("Angle", &Quaternion::Angle);
    r.method("Inverse", &Quaternion::Inverse);
    r.method("Slerp", &Quaternion::Slerp);
    r.method("SlerpUnclamped", &Quaternion::SlerpUnclamped);
    r.method("Lerp", &Quaternion::Lerp);
    r.method("LerpUnclamped", &Quaternion::LerpUnclamped);
    r.method("RotateTowards", &Quaternion::RotateTowards);
    r.property("eulerAngles", &Quaternion::eulerAngles);
    r.property("normalized", &Quaternion::normalized);
    // Two rotations compose, with the right-hand one applied first, while a rotation times a
    // Vector3 turns the vector. No form has the vector on the left.
    r.meta("__mul", +[](const Quaternion& a, const Quaternion& b) { return a * b; });
    r.meta("__mul", +[](const Quaternion& q, const Vector3& v) { return q * v; });
    Lua::Comparison<Quaternion>(r);
})

CORVANE_LUA_EXPORT_AS(Color, "Color", [](auto& r) {
    r.summary("Linear RGBA colour, channels nominally 0..1.");
    r.field("r", &Color::r);
    r.field("g", &Color::g);
    r.field("b", &Color::b);
    r.field("a", &Color::a);
    r.method("New", +[] { return Color(); });
    r.method("New", +[](float red, float green, float blue) { return Color(red, green, blue); });
    r.method("New", +[](float red, float green, float blue, float alpha) { return Color(red, green, blue, alpha); });
    r.property("white", &Color::white);
    r.property("black", &Color::black);
    r.property("red", &Color::red);
    r.property("green", &Color::green);
    r.property("blue", &Color::blue);
    r.property("yellow", &Color::yellow);
    r.property("cyan", &Color::cyan);
    r.property("magenta", &Color::magenta);
    // Both spellings are registered, so either works in scripts.
    r.property("gray", &Color::gray);
    r.property("grey", &Color::grey);
    r.property("clear", &Color::clear);
    r.method("Lerp", &Color::Lerp);
    r.method("LerpUnclamped", &Color::LerpUnclamped);
    r.method("WithAlpha", &Color::WithAlpha);
    r.property("grayscale", &Color::grayscale);
    // Color lists its operators one by one instead of using Operators: it adds a product of two
    // colours and has no __unm.
    r.meta("__add", &Lua::Add<Color>);
    r.meta("__sub", &Lua::Sub<Color>);
    // Three handlers share __mul: two colours, a colour and a number, or a number and a colour.
    r.meta("__mul", +[](const Color& a, const Color& b) { return a * b; });
    r.meta("__mul", &Lua::Times<Color>);
    r.meta("__mul", &Lua::TimesLeft<Color>);
    r.meta("__div", &Lua::Divide<Color>);
    Lua::Comparison<Color>(r);
})

CORVANE_LUA_EXPORT_AS(Rect, "Rect", [](auto& r) {
    r.summary("Axis-aligned rectangle: position and size.");
    r.field("x", &Rect::x);
    r.field("y", &Rect::y);
    r.field("width", &Rect::width);
    r.field("height", &Rect::height);
    r.method("New", +[] { return Rect(); });
    r.method("New", +[](float x, float y, float width, float height) { return Rect(x, y, width, height); });
    // Two vectors here against four numbers above, so the argument count is enough to choose.
    r.method("New", +[](const Vector2& position, const Vector2& size) { return Rect(position, size); });
    r.property("zero", &Rect::zero);
    r.method("MinMaxRect", &Rect::MinMaxRect);
    // The edges and the other derived values have getters only; a script moves or resizes a
    // rectangle through x, y, width and height.
    r.property("xMin", &Rect::xMin);
    r.property("yMin", &Rect::yMin);
    r.property("xMax", &Rect::xMax);
    r.property("yMax", &Rect::yMax);
    r.property("position", &Rect::position);
    r.property("size", &Rect::size);
    r.property("center", &Rect::center);
    r.property("min", &Rect::min);
    r.property("max", &Rect::max);
    r.method("Contains", &Rect::Contains);
    // Lets a script pass a three-component point, such as a mouse position, directly.
    // RectContains3 converts it to a Vector2 before the test, so z plays no part.
    r.extension("Contains", &Lua::RectContains3);
    r.method("Overlaps", &Rect::Overlaps);
    Lua::Comparison<Rect>(r);
})

CORVANE_LUA_EXPORT_AS(Mathf, "Mathf", [](auto& r) {
    r.summary("Float helpers: clamping, interpolation, angles.");
    // The constants are values and not functions, so small lambdas serve as their getters, and a
    // script reads Mathf.PI without calling it.
    r.property("PI", +[] { return Mathf::PI; });
    r.property("Deg2Rad", +[] { return Mathf::Deg2Rad; });
    r.property("Rad2Deg", +[] { return Mathf::Rad2Deg; });
    r.property("Epsilon", +[] { return Mathf::Epsilon; });
    r.property("Infinity", +[] { return Mathf::Infinity; });
    r.property("NegativeInfinity", +[] { return Mathf::NegativeInfinity; });
    // The cast picks the float overload, so integers from Lua are clamped as floats too. Beyond
    // 16777216 a float cannot hold every whole number: 16777217 would come back as 16777216.
    r.method("Clamp", static_cast<float (*)(float, float, float)>(&Mathf::Clamp));
    r.method("Clamp01", &Mathf::Clamp01);
    r.method("Lerp", &Mathf::Lerp);
    r.method("LerpUnclamped", &Mathf::LerpUnclamped);
    r.method("InverseLerp", &Mathf::InverseLerp);
    r.method("Approximately", &Mathf::Approximately);
    r.method("MoveTowards", &Mathf::MoveTowards);
    r.method("Repeat", &Mathf::Repeat);
    r.method("PingPong", &Mathf::PingPong);
    r.method("DeltaAngle", &Mathf::DeltaAngle);
    r.method("Sign", &Mathf::Sign);
})
