// Unit quaternion for rotations in the left-handed, Y-up world. Euler angles
// are degrees applied Z first, then X, then Y; a positive turn about Y takes
// forward toward right.
#pragma once

#include <string>

#include "engine/math/Vector3.h"

namespace Engine {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // Identity.
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Rotation by the given degrees about each axis: qY * qX * qZ.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // Euler angles (degrees, each in [0, 360)) that Euler() turns back into
    // this rotation. Near x = +-90 the z angle is folded into y.
    Vector3 eulerAngles() const;

    // Rotation of angleDeg about axis (need not be unit); identity for a zero axis.
    static Quaternion AngleAxis(float angleDeg, const Vector3& axis);
    // Decomposes into angle (degrees, [0, 360)) and unit axis.
    void ToAngleAxis(float& angleDeg, Vector3& axis) const;
    // Shortest rotation taking direction from onto direction to.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    // Rotation whose forward is `forward` and whose up is as close to `up` as
    // possible. Identity for a zero forward; if up is parallel to forward the
    // shortest turn from the world forward is used.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());

    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees between two rotations, in [0, 180].
    static float Angle(const Quaternion& a, const Quaternion& b);
    static Quaternion Inverse(const Quaternion& q);

    // Spherical interpolation along the shorter arc; t clamped to [0, 1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation along the shorter arc; t clamped to [0, 1].
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Turns from toward to by at most maxDegrees.
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);

    // Unit length copy; identity for a (near) zero quaternion.
    Quaternion normalized() const;
    void Normalize() { *this = normalized(); }

    // "(x, y, z, w)" with five decimals.
    std::string ToString() const;

    // a * b applies b first, then a.
    friend constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    Quaternion& operator*=(const Quaternion& o) { return *this = *this * o; }

    // Rotates v.
    friend constexpr Vector3 operator*(const Quaternion& q, const Vector3& v) {
        const Vector3 u(q.x, q.y, q.z);
        const Vector3 t = 2.0f * Vector3::Cross(u, v);
        return v + q.w * t + Vector3::Cross(u, t);
    }

    // True when the dot product is within a tiny tolerance of 1. Note q and -q
    // describe the same rotation but do not compare equal.
    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) {
        return Dot(a, b) > 1.0f - kEqualityTolerance;
    }

    static constexpr float kEqualityTolerance = 1e-6f;
};

}  // namespace Engine
