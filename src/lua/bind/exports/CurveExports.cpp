// Curves, keys and gradients as scripts see them, with their enumerations.
#include <vector>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Gradient.h"
#include "engine/anim/Keyframe.h"
#include "engine/anim/WrapMode.h"
#include "lua/bind/exports/AnimValues.h"
#include "lua/bind/ClassBuilder.h"

namespace Engine::Lua {

namespace {

// Lets go of the keys, leaving an empty curve (which owns no memory, so Lua may free the box
// without a destructor): a script may call the finaliser by hand, twice, and use the curve.
void FinaliseCurve(CurveInBox box) {
    // The box is passed by value but holds a pointer, so the assignment reaches the curve inside
    // the Lua userdata; an AnimationCurve parameter would be a copy, and emptying it would release
    // nothing. The pointer is null when the argument was no curve, as Stack<CurveInBox>::To then
    // leaves it.
    if (box.curve) *box.curve = AnimationCurve();
}

// Gives each type's operator== an address that r.meta can take; what counts as equal is decided by
// that operator.
template <class V>
bool Equal(const V& a, const V& b) {
    return a == b;
}
// Variant parameters accept what the typed Equal does not, so comparing a curve with a key answers
// false. Lua consults __eq only when both operands are userdata or both are tables, and not for an
// object compared with itself.
bool NeverEqual(const Variant&, const Variant&) { return false; }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

CORVANE_LUA_EXPORT_AS(Keyframe, "Keyframe", [](auto& r) {
    r.summary("One key of an AnimationCurve: time, value, tangents and weights.");
    r.field("time", &Keyframe::time);
    r.field("value", &Keyframe::value);
    r.field("inTangent", &Keyframe::inTangent);
    r.field("outTangent", &Keyframe::outTangent);
    r.field("inWeight", &Keyframe::inWeight);
    r.field("outWeight", &Keyframe::outWeight);
    r.field("weightedMode", &Keyframe::weightedMode);
    // The forms of New take none, two, four or six numbers, and the count picks the form. There is
    // none for one, three or five.
    r.method("New", +[] { return Keyframe(); });
    r.method("New", +[](float time, float value) { return Keyframe(time, value); });
    r.method("New", +[](float time, float value, float inTangent, float outTangent) {
        return Keyframe(time, value, inTangent, outTangent);
    });
    // The weighted mode is not among the arguments; a script that needs a particular one assigns
    // the weightedMode field afterwards.
    r.method("New", +[](float time, float value, float inTangent, float outTangent, float inWeight, float outWeight) {
        return Keyframe(time, value, inTangent, outTangent, inWeight, outWeight);
    });
    // Two handlers share __eq: this one for a pair of keys, NeverEqual for pairs of differing
    // kinds.
    r.meta("__eq", &L::Equal<Keyframe>);
    r.meta("__eq", &L::NeverEqual);
})

CORVANE_LUA_EXPORT_AS(AnimationCurve, "AnimationCurve", [](auto& r) {
    r.summary("A number over time given by keys, with wrap modes before and after them.");
    r.method("New", +[] { return AnimationCurve(); });
    // Takes a Lua list of keys, of whatever length.
    r.method("New", +[](const std::vector<Keyframe>& keys) { return AnimationCurve(keys); });
    // A function pointer has a fixed number of parameters, so passing loose keys needs one lambda
    // per count, from one to four. A longer curve goes through the list form above.
    r.method("New", +[](const Keyframe& a) { return AnimationCurve({a}); });
    r.method("New", +[](const Keyframe& a, const Keyframe& b) { return AnimationCurve({a, b}); });
    r.method("New", +[](const Keyframe& a, const Keyframe& b, const Keyframe& c) { return AnimationCurve({a, b, c}); });
    r.method("New", +[](const Keyframe& a, const Keyframe& b, const Keyframe& c, const Keyframe& d) {
        return AnimationCurve({a, b, c, d});
    });
    r.method("Linear", &AnimationCurve::Linear);
    r.method("EaseInOut", &AnimationCurve::EaseInOut);
    r.method("Constant", &AnimationCurve::Constant);
    r.method("Evaluate", &AnimationCurve::Evaluate);
    // Reading keys gives copies, so changing the value of a key in that list leaves the curve as
    // it was. The script has to assign the list back, or use MoveKey.
    r.property("keys", &AnimationCurve::keys, &AnimationCurve::set_keys);
    r.property("length", &AnimationCurve::length);
    // AddKey is overloaded, and each cast names one form: two numbers here, a ready-made key on
    // the next line.
    r.method("AddKey", static_cast<int (AnimationCurve::*)(float, float)>(&AnimationCurve::AddKey));
    r.method("AddKey", static_cast<int (AnimationCurve::*)(const Keyframe&)>(&AnimationCurve::AddKey));
    r.method("MoveKey", &AnimationCurve::MoveKey);
    r.method("RemoveKey", &AnimationCurve::RemoveKey);
    r.method("SmoothTangents", &AnimationCurve::SmoothTangents);
    r.property("preWrapMode", &AnimationCurve::preWrapMode, &AnimationCurve::set_preWrapMode);
    r.property("postWrapMode", &AnimationCurve::postWrapMode, &AnimationCurve::set_postWrapMode);
    r.meta("__eq", &L::Equal<AnimationCurve>);
    r.meta("__eq", &L::NeverEqual);
    // Lua frees a box's memory without running the C++ destructor, so without this entry the keys
    // of each collected curve would leak. It must be in the metatable before a curve is pushed,
    // because Lua marks an object for finalisation when its metatable is set.
    r.meta("__gc", &L::FinaliseCurve);
})

CORVANE_LUA_EXPORT_AS(GradientColorKey, "GradientColorKey", [](auto& r) {
    r.summary("A colour of a Gradient at a time in 0..1.");
    r.field("color", &GradientColorKey::color);
    r.field("time", &GradientColorKey::time);
    r.method("New", +[] { return GradientColorKey(); });
    // The value comes first and the time second, as in the alpha key below. There both are floats,
    // so swapped arguments would go unnoticed.
    r.method("New", +[](const Color& color, float time) { return GradientColorKey(color, time); });
})

CORVANE_LUA_EXPORT_AS(GradientAlphaKey, "GradientAlphaKey", [](auto& r) {
    r.summary("An alpha of a Gradient at a time in 0..1.");
    r.field("alpha", &GradientAlphaKey::alpha);
    r.field("time", &GradientAlphaKey::time);
    r.method("New", +[] { return GradientAlphaKey(); });
    r.method("New", +[](float alpha, float time) { return GradientAlphaKey(alpha, time); });
})

CORVANE_LUA_EXPORT_AS(Gradient, "Gradient", [](auto& r) {
    r.summary("A colour over 0..1 from up to eight colour and eight alpha keys.");
    // No __gc is registered for gradients, unlike curves. If Gradient came to own heap memory, its
    // boxes would need a finaliser too.
    r.method("New", +[] { return Gradient(); });
    r.method("Evaluate", &Gradient::Evaluate);
    r.property("colorKeys", &Gradient::colorKeys, &Gradient::set_colorKeys);
    r.property("alphaKeys", &Gradient::alphaKeys, &Gradient::set_alphaKeys);
    r.property("mode", &Gradient::mode, &Gradient::set_mode);
    r.method("SetKeys", &Gradient::SetKeys);
    r.meta("__eq", &L::Equal<Gradient>);
    r.meta("__eq", &L::NeverEqual);
})

namespace {
// Each string is the name scripts use, paired by hand with its enumerator. A new enumerator stays
// out of reach for Lua until it is added here, and the compiler does not check that name and value
// agree.
[[maybe_unused]] const bool corvane_lua_wrap_mode = Engine::Lua::ExportEnum<WrapMode>(
    "WrapMode", {{"Default", WrapMode::Default},
                 {"Once", WrapMode::Once},
                 {"Clamp", WrapMode::Clamp},
                 {"Loop", WrapMode::Loop},
                 {"PingPong", WrapMode::PingPong},
                 {"ClampForever", WrapMode::ClampForever}});
[[maybe_unused]] const bool corvane_lua_weighted_mode = Engine::Lua::ExportEnum<WeightedMode>(
    "WeightedMode",
    {{"None", WeightedMode::None}, {"In", WeightedMode::In}, {"Out", WeightedMode::Out}, {"Both", WeightedMode::Both}});
// Registered in the same way as the wrap modes, while this file's constants are initialised.
[[maybe_unused]] const bool corvane_lua_gradient_mode = Engine::Lua::ExportEnum<GradientMode>(
    "GradientMode", {{"Blend", GradientMode::Blend}, {"Fixed", GradientMode::Fixed}});
} // namespace
