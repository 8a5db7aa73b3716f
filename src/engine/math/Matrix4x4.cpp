/*
 * Builds, combines, inverts and applies 4x4 transforms held in one flat array. Some functions use
 * flat indices and others operator()(row, column), so both must keep to the same column-major
 * layout. The factories place translation in the last column, as column vectors need. determinant
 * and inverse share the Minors helper, while MultiplyPoint uses the full Vector4 product and the
 * other two point and direction methods skip the last row.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/math/MathUtil.h"

namespace Engine {

Vector4 Matrix4x4::GetColumn(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
// A row is spread out with a stride of 4: row 1 is m[1], m[5], m[9], m[13].
Vector4 Matrix4x4::GetRow(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
void Matrix4x4::SetColumn(int c, const Vector4& v) {
    m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w;
}
void Matrix4x4::SetRow(int r, const Vector4& v) {
    m[r] = v.x; m[4 + r] = v.y; m[8 + r] = v.z; m[12 + r] = v.w;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    Matrix4x4 r = identity();
    r.m[12] = v.x; r.m[13] = v.y; r.m[14] = v.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
    Matrix4x4 r;
    // r starts as all zeros, so m[15] must be set for w to survive.
    r.m[0] = v.x; r.m[5] = v.y; r.m[10] = v.z; r.m[15] = 1.0f;
    return r;
}

// Expects a unit quaternion, since there is no division by the squared length. For 90 degrees
// about z, z and w are 0.7071, zz and wz are 1, and column 0 becomes (0, 1, 0).
Matrix4x4 Matrix4x4::Rotate(const Quaternion& q) {
    const float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 r;
    r(0, 0) = 1 - (yy + zz); r(0, 1) = xy - wz;       r(0, 2) = xz + wy;
    r(1, 0) = xy + wz;       r(1, 1) = 1 - (xx + zz); r(1, 2) = yz - wx;
    r(2, 0) = xz - wy;       r(2, 1) = yz + wx;       r(2, 2) = 1 - (xx + yy);
    r(3, 3) = 1;
    return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& p, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r = Rotate(q);
    // Scaling the columns of R equals R * S without a full matrix product.
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= s.x;
        r(row, 1) *= s.y;
        r(row, 2) *= s.z;
    }
    r(0, 3) = p.x; r(1, 3) = p.y; r(2, 3) = p.z;
    return r;
}

// Each pair of bounds must differ, as their difference is a divisor. With l = 0 and rt = 800 the x
// scale is 0.0025 and the offset -1, so x = 800 lands on 1.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
    Matrix4x4 r = identity();
    r(0, 0) = 2.0f / (rt - l);
    r(1, 1) = 2.0f / (t - b);
    r(2, 2) = -2.0f / (f - n);
    r(0, 3) = -(rt + l) / (rt - l);
    r(1, 3) = -(t + b) / (t - b);
    r(2, 3) = -(f + n) / (f - n);
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float n, float f) {
    const float cot = 1.0f / std::tan(fov * Mathf::Deg2Rad * 0.5f);
    Matrix4x4 r;
    r(0, 0) = cot / aspect;
    r(1, 1) = cot;
    r(2, 2) = (f + n) / (n - f);
    r(2, 3) = 2.0f * f * n / (n - f);
    // Copies -z into w for the later divide. With n = 1 and f = 3 the z entries are -2 and -3: z =
    // -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3) / 3 = 1.
    r(3, 2) = -1.0f;
    return r;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
}

namespace {
// Cofactors of the 4x4 in one pass (the classic expansion by 2x2 minors).
struct Minors {
    // s holds the 2x2 minors of rows 0 and 1, c those of rows 2 and 3, both over column pairs 01,
    // 02, 03, 12, 13, 23 in index order.
    float s[6], c[6];
    explicit Minors(const Matrix4x4& a) {
        s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
        s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
        s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
        s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
        s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
        s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
        c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
        c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
        c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
        c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
        c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
        c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    }
    // Pairs each upper minor with the lower one from the other two columns, so the indices add up
    // to 5.
    float det() const { return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0]; }
};
}  // namespace

float Matrix4x4::determinant() const { return Minors(*this).det(); }

Matrix4x4 Matrix4x4::inverse() const {
    const Minors k(*this);
    const float det = k.det();
    // Tests for exact zero, so a nearly singular matrix still gets an inverse, possibly with very
    // large entries.
    if (det == 0.0f || !std::isfinite(det)) return zero();
    const float inv = 1.0f / det;
    const Matrix4x4& a = *this;
    const float* s = k.s;
    const float* c = k.c;
    Matrix4x4 r;
    // These are the transposed cofactors divided by det. Result columns 0 and 1 combine c with
    // rows 1 and 0 of a; columns 2 and 3 combine s with rows 3 and 2.
    r(0, 0) = (a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3]) * inv;
    r(0, 1) = (-a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3]) * inv;
    r(0, 2) = (a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3]) * inv;
    r(0, 3) = (-a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3]) * inv;
    r(1, 0) = (-a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1]) * inv;
    r(1, 1) = (a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1]) * inv;
    r(1, 2) = (-a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1]) * inv;
    r(1, 3) = (a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1]) * inv;
    r(2, 0) = (a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0]) * inv;
    r(2, 1) = (-a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0]) * inv;
    r(2, 2) = (a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0]) * inv;
    r(2, 3) = (-a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0]) * inv;
    r(3, 0) = (-a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0]) * inv;
    r(3, 1) = (a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0]) * inv;
    r(3, 2) = (-a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0]) * inv;
    r(3, 3) = (a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0]) * inv;
    return r;
}

// Compares exactly, so a product that is off by rounding gives false.
bool Matrix4x4::isIdentity() const { return *this == identity(); }

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector4 v = *this * Vector4(p, 1.0f);
    // A w of 0 yields the origin instead of a division by zero.
    const float w = v.w != 0.0f ? 1.0f / v.w : 0.0f;
    return {v.x * w, v.y * w, v.z * w};
}

// Matches MultiplyPoint when the last row is 0, 0, 0, 1; a Perspective matrix needs MultiplyPoint.
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    // Column c of the result is a applied to column c of b.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r(row, c) = a(row, 0) * b(0, c) + a(row, 1) * b(1, c) + a(row, 2) * b(2, c) + a(row, 3) * b(3, c);
    return r;
}

Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
            a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

// Prints by row, not in storage order, with a newline after the last row too.
std::string Matrix4x4::ToString() const {
    std::string out;
    for (int r = 0; r < 4; ++r)
        out += fmt::format("{:.5f}\t{:.5f}\t{:.5f}\t{:.5f}\n", (*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3));
    return out;
}

}  // namespace Engine
