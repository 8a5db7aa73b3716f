// 4x4 float matrix for transforms and projections. Stored column by column (m[column][row]),
// so it uploads to GL as is; points are column vectors (M * p), and a * b applies b first.
#pragma once

#include <array>
#include <string>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace Engine {

struct Matrix4x4 {
    // Column-major: m[c * 4 + r] is row r of column c.
    std::array<float, 16> m{};

    constexpr Matrix4x4() = default;

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }

    constexpr float operator()(int row, int column) const { return m[column * 4 + row]; }
    constexpr float& operator()(int row, int column) { return m[column * 4 + row]; }

    Vector4 GetColumn(int column) const;
    Vector4 GetRow(int row) const;
    void SetColumn(int column, const Vector4& v);
    void SetRow(int row, const Vector4& v);

    // Translation, then rotation, then scale applied to a point: T * R * S.
    static Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // GL clip conventions: the view volume maps to -1..1 on every axis; the camera looks
    // down -z of its view space.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);

    Matrix4x4 transpose() const;
    float determinant() const;
    // The inverse; the zero matrix when the matrix is singular.
    Matrix4x4 inverse() const;
    bool isIdentity() const;

    // Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform of a point (ignores the last row).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Rotates and scales a direction (no translation).
    Vector3 MultiplyVector(const Vector3& v) const;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, const Vector4& v);
    friend constexpr bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.m == b.m; }

    std::string ToString() const;
};

}  // namespace Engine
