// Four-component float vector for homogeneous coordinates, shader parameters
// and packed values.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/math/MathUtil.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace Engine {

// All four components are treated alike: w counts in lengths, dot products and distances, and no
// operation divides by it.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    // Omitted trailing components are zero, so Vector4(1, 2) is (1, 2, 0, 0).
    constexpr Vector4(float x_, float y_, float z_ = 0.0f, float w_ = 0.0f)
        : x(x_), y(y_), z(z_), w(w_) {}
    // From a Vector3 with w = 0 (a direction); pass w for a point.
    constexpr explicit Vector4(const Vector3& v, float w_ = 0.0f) : x(v.x), y(v.y), z(v.z), w(w_) {}
    // Explicit, so a Vector2 never widens silently in a call that takes a Vector4.
    constexpr explicit Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
    // Drop the trailing components.
    constexpr explicit operator Vector3() const { return {x, y, z}; }
    // Plain truncation: x and y are copied without dividing by w.
    constexpr explicit operator Vector2() const { return {x, y}; }

    static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

    // 0..3 are x, y, z, w; anything else throws std::out_of_range.
    float& operator[](int index) {
        switch (index) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Vector4 index out of range");
        }
    }
    // Borrows the mutable overload for its range check; the component is returned by value, so a
    // const vector cannot be changed through it.
    float operator[](int index) const { return const_cast<Vector4&>(*this)[index]; }

    // Cheaper than magnitude when only the order of lengths matters, as no root is taken.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }

    // Unit vector in the same direction; zero for (near) zero vectors.
    Vector4 normalized() const {
        const float m = magnitude();
        // (1, 1, 1, 1) has length 2 and gives 0.5 in each component. Lengths at or below the
        // epsilon give zero, so callers that need a unit vector must handle that result.
        return m > kNormalizeEpsilon ? Vector4(x / m, y / m, z / m, w / m) : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr void Scale(const Vector4& s) { x *= s.x; y *= s.y; z *= s.z; w *= s.w; }

    static constexpr float Dot(const Vector4& a, const Vector4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Two vectors with equal x, y and z are still apart by the difference of their w.
    static float Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }
    static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
    }
    // Each component is chosen separately, so the result can mix both inputs. With a NaN on either
    // side the comparison is false and b's component is taken.
    static constexpr Vector4 Min(const Vector4& a, const Vector4& b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z,
                a.w < b.w ? a.w : b.w};
    }
    static constexpr Vector4 Max(const Vector4& a, const Vector4& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z,
                a.w > b.w ? a.w : b.w};
    }
    // t = 0 gives a exactly for finite inputs, while t = 1 may miss b by float rounding, since b
    // is reached by adding a scaled difference to a.
    static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t};
    }
    // t is clamped to [0, 1].
    static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // True when the vectors are within tolerance of each other (by distance).
    static constexpr bool Approximately(const Vector4& a, const Vector4& b, float tolerance = 1e-5f) {
        // The squared length is held against the squared tolerance, so the default 1e-5 is
        // compared as about 1e-10 and no root is needed.
        return (a - b).sqrMagnitude() <= tolerance * tolerance;
    }

    // "(x, y, z, w)" with two decimals.
    std::string ToString() const;

    constexpr Vector4& operator+=(const Vector4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    constexpr Vector4& operator-=(const Vector4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    constexpr Vector4& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    // Division by zero follows float rules and yields infinities or NaN rather than an exception.
    constexpr Vector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    // The by-value operand is the copy that the compound operator changes and returns.
    friend constexpr Vector4 operator+(Vector4 a, const Vector4& b) { return a += b; }
    friend constexpr Vector4 operator-(Vector4 a, const Vector4& b) { return a -= b; }
    friend constexpr Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
    friend constexpr Vector4 operator*(Vector4 a, float s) { return a *= s; }
    friend constexpr Vector4 operator*(float s, Vector4 a) { return a *= s; }
    friend constexpr Vector4 operator/(Vector4 a, float s) { return a /= s; }
    // Exact comparison; see Approximately for a tolerant one.
    friend constexpr bool operator==(const Vector4&, const Vector4&) = default;

    // Shortest usable length for normalized; the comparison there is strict, so a length equal to
    // it gives zero.
    static constexpr float kNormalizeEpsilon = 1e-5f;
};

}  // namespace Engine
