/*
 * Converts the math types to and from JSON objects of named floats. FloatComponents gives each
 * type a list of names and a matching accessor by index, and MathValueTraits loops over the two to
 * write or read the components. The macro at the end makes ValueTraits of each type inherit this
 * shared code and adds the type's name, so TypeBuilder can treat a Vector3 field like other
 * fields. A new type needs its own FloatComponents and a macro line.
 */
#pragma once
// Math values in documents: JSON objects with their component names ({"x": 1, "y": 2}).
// Components left out keep their default. They have no variant form.
// Included at the end of ValueTraits.h.
#include <nlohmann/json.hpp>

#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace Engine {

namespace detail {

// Declared without a body, so using a type that has no specialization below fails to compile.
template <class T>
struct FloatComponents;
// The order of names must match the indices of at(), as both are driven by the same loop counter.
// The last component answers for any other index, so callers stay below the size of names.
template <>
struct FloatComponents<Vector2> {
    static constexpr const char* names[] = {"x", "y"};
    static float* at(Vector2& v, int i) { return i == 0 ? &v.x : &v.y; }
};
template <>
struct FloatComponents<Vector3> {
    static constexpr const char* names[] = {"x", "y", "z"};
    static float* at(Vector3& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : &v.z; }
};
template <>
struct FloatComponents<Vector4> {
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    static float* at(Vector4& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : &v.w; }
};
template <>
struct FloatComponents<Quaternion> {
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    static float* at(Quaternion& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.z : &v.w; }
};
template <>
struct FloatComponents<Color> {
    static constexpr const char* names[] = {"r", "g", "b", "a"};
    static float* at(Color& v, int i) { return i == 0 ? &v.r : i == 1 ? &v.g : i == 2 ? &v.b : &v.a; }
};
template <>
struct FloatComponents<Rect> {
    static constexpr const char* names[] = {"x", "y", "width", "height"};
    static float* at(Rect& v, int i) { return i == 0 ? &v.x : i == 1 ? &v.y : i == 2 ? &v.width : &v.height; }
};

template <class T>
struct MathValueTraits {
    static constexpr bool supported = true;
    using C = FloatComponents<T>;
    static Variant ToVariant(const T&) { throw ArgumentException("math values have no variant form"); }
    static T FromVariant(const Variant&) { throw ArgumentException("math values have no variant form"); }
    static void ToJson(nlohmann::json& j, const T& value) {
        // Works on a copy because at() takes a non-const reference.
        T v = value;
        j = nlohmann::json::object();
        for (int i = 0; i < static_cast<int>(std::size(C::names)); ++i) j[C::names[i]] = *C::at(v, i);
    }
    static T FromJson(const nlohmann::json& j, const LoadContext*) {
        // Starting from the default is what fills in components left out: {"r": 1} read as a Color
        // gives (1, 0, 0, 1).
        T v = Default();
        if (!j.is_object()) throw ArgumentException("a math value must be a JSON object");
        for (int i = 0; i < static_cast<int>(std::size(C::names)); ++i)
            if (auto it = j.find(C::names[i]); it != j.end()) *C::at(v, i) = it->template get<float>();
        return v;
    }
    // A Quaternion starts as no rotation and a Color as opaque black.
    static T Default() {
        if constexpr (std::is_same_v<T, Quaternion>)
            return Quaternion::identity();
        else if constexpr (std::is_same_v<T, Color>)
            return Color(0, 0, 0, 1);
        else
            return T{};
    }
};

} // namespace detail

#define CORVANE_MATH_TRAITS(Type, Text)                                        \
    template <>                                                                \
    struct ValueTraits<Type> : detail::MathValueTraits<Type> {                 \
        static std::string Name() { return Text; }                             \
    };

CORVANE_MATH_TRAITS(Vector2, "Vector2")
CORVANE_MATH_TRAITS(Vector3, "Vector3")
CORVANE_MATH_TRAITS(Vector4, "Vector4")
CORVANE_MATH_TRAITS(Quaternion, "Quaternion")
CORVANE_MATH_TRAITS(Color, "Color")
CORVANE_MATH_TRAITS(Rect, "Rect")

#undef CORVANE_MATH_TRAITS

} // namespace Engine
