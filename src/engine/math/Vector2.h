// Two-component float vector for screen positions, UI layout and 2D physics.
// Value type; all operations are component-wise unless named otherwise.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/math/MathUtil.h"

namespace Engine {

// Free operators are built on the compound ones, and the length-based methods on sqrMagnitude, so
// a change to either base carries through.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }

    // 0 is x, 1 is y; anything else throws std::out_of_range.
    float& operator[](int index) {
        switch (index) {
            case 0: return x;
            case 1: return y;
            default: throw std::out_of_range("Vector2 index out of range");
        }
    }
    // The cast only lets the mutable overload do the lookup; the component is read, not written,
    // and a bad index throws the same exception.
    float operator[](int index) const { return const_cast<Vector2&>(*this)[index]; }

    // Takes no square root, so it suits comparing lengths and can be constexpr.
    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }

    // Unit vector in the same direction; zero for (near) zero vectors.
    Vector2 normalized() const {
        const float m = magnitude();
        // (3, 4) has length 5 and gives (0.6, 0.8). A length at or below the epsilon, or a NaN
        // one, fails the test and gives zero instead of a division by almost nothing.
        return m > kNormalizeEpsilon ? Vector2(x / m, y / m) : zero();
    }
    void Normalize() { *this = normalized(); }

    constexpr void Scale(const Vector2& s) { x *= s.x; y *= s.y; }

    static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b) {
        return Vector2(a.x - b.x, a.y - b.y).magnitude();
    }
    static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    // Picks per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
    static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
    }
    static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
    }
    // A t outside [0, 1] extrapolates: from (0, 0) to (10, 20), t = 1.5 gives (15, 30).
    static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    // t is clamped to [0, 1].
    static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // True when the vectors are within tolerance of each other (by distance).
    static constexpr bool Approximately(const Vector2& a, const Vector2& b, float tolerance = 1e-5f) {
        const float dx = a.x - b.x, dy = a.y - b.y;
        // Comparing squares avoids the root and keeps this constexpr. A distance exactly equal to
        // the tolerance still counts as close.
        return dx * dx + dy * dy <= tolerance * tolerance;
    }

    // "(x, y)" with two decimals.
    std::string ToString() const;

    constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    // A zero divisor throws nothing; the components become infinite or NaN.
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }

    // The left operand is taken by value and serves as the working copy, so the caller's vector
    // stays unchanged.
    friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
    friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
    friend constexpr Vector2 operator-(const Vector2& a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
    // Exact comparison; see Approximately for a tolerant one.
    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;

    // Length that normalized must exceed before it divides.
    static constexpr float kNormalizeEpsilon = 1e-5f;
};

}  // namespace Engine
