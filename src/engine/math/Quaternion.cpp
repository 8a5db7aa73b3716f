/*
 * Builds, blends and reads back rotations stored as x, y, z, w. Trigonometry runs in double before
 * narrowing to float. LookRotation makes an orthonormal basis for FromBasis, or falls back on
 * FromToRotation, which in turn uses AngleAxis for half turns. Slerp, Lerp and RotateTowards all
 * end in the unclamped blends, which normalize their result.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

#include "engine/math/MathFormat.h"
#include "engine/math/MathUtil.h"

namespace Engine {
namespace {

constexpr double kDeg2Rad = 3.14159265358979323846 / 180.0;
constexpr double kRad2Deg = 180.0 / 3.14159265358979323846;

// Wraps degrees into [0, 360), folding values that would round to 360 onto 0.
float WrapDegrees(double degrees) {
    // fmod keeps the sign of its input: -90 stays -90 and becomes 270 on the next line.
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0) degrees += 360.0;
    // Otherwise -1e-9 would become a value just below 360 that rounds to 360 as a float.
    if (degrees >= 360.0 - 1e-4) degrees = 0.0;
    return static_cast<float>(degrees);
}

// Rotation matrix with the given columns (images of x, y and z) to quaternion.
Quaternion FromBasis(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
    const double m00 = c0.x, m10 = c0.y, m20 = c0.z;
    const double m01 = c1.x, m11 = c1.y, m21 = c1.z;
    const double m02 = c2.x, m12 = c2.y, m22 = c2.z;
    const double trace = m00 + m11 + m22;
    double qx, qy, qz, qw;
    // For a rotation matrix trace + 1 is 4w², so a positive trace means |w| > 0.5 and s is a good
    // divisor. The other branches solve for the largest of x, y and z first, for the same reason.
    if (trace > 0.0) {
        const double s = std::sqrt(trace + 1.0) * 2.0;
        qw = 0.25 * s;
        qx = (m21 - m12) / s;
        qy = (m02 - m20) / s;
        qz = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        // A half turn about x has diagonal 1, -1, -1, so s = sqrt(4) * 2 = 4 and qx = 1.
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
        qw = (m21 - m12) / s;
        qx = 0.25 * s;
        qy = (m01 + m10) / s;
        qz = (m02 + m20) / s;
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
        qw = (m02 - m20) / s;
        qx = (m01 + m10) / s;
        qy = 0.25 * s;
        qz = (m12 + m21) / s;
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
        qw = (m10 - m01) / s;
        qx = (m02 + m20) / s;
        qy = (m12 + m21) / s;
        qz = 0.25 * s;
    }
    return Quaternion(static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz),
                      static_cast<float>(qw))
        .normalized();
}

}  // namespace

// Turns about z first, then x, then y. With only yDeg = 90 the result is (0, 0.7071, 0, 0.7071).
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    const double hx = xDeg * kDeg2Rad * 0.5, hy = yDeg * kDeg2Rad * 0.5, hz = zDeg * kDeg2Rad * 0.5;
    const double sx = std::sin(hx), cx = std::cos(hx);
    const double sy = std::sin(hy), cy = std::cos(hy);
    const double sz = std::sin(hz), cz = std::cos(hz);
    // Expanded qY * qX * qZ.
    return {static_cast<float>(cy * sx * cz + sy * cx * sz),
            static_cast<float>(sy * cx * cz - cy * sx * sz),
            static_cast<float>(cy * cx * sz - sy * sx * cz),
            static_cast<float>(cy * cx * cz + sy * sx * sz)};
}

Vector3 Quaternion::eulerAngles() const {
    const double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (n == 0.0) return Vector3::zero();
    const double qx = x / n, qy = y / n, qz = z / n, qw = w / n;

    // Entries of the rotation matrix R = Ry * Rx * Rz that pin down the angles.
    const double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
    const double m02 = 2.0 * (qx * qz + qw * qy);
    const double m10 = 2.0 * (qx * qy + qw * qz);
    const double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
    const double m12 = 2.0 * (qy * qz - qw * qx);
    const double m20 = 2.0 * (qx * qz - qw * qy);
    const double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);

    const double cosX = std::hypot(m02, m22);  // |cos x|; x is kept in [-90, 90]
    // m12 is -sin x; atan2 stays accurate near 90 degrees, where asin loses precision.
    const double ax = std::atan2(-m12, cosX);
    double ay, az;
    if (cosX > 1e-5) {
        // Both arguments carry the factor cos x, which is positive here and cancels out.
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: only y -/+ z matters, so put it all in y.
        ay = std::atan2(-m20, m00);
        // With z at 0, m20 is -sin y and m00 is cos y, which is what ay was read from.
        az = 0.0;
    }
    // Negative angles come back wrapped, so -30 is returned as 330.
    return {WrapDegrees(ax * kRad2Deg), WrapDegrees(ay * kRad2Deg), WrapDegrees(az * kRad2Deg)};
}

Quaternion Quaternion::AngleAxis(float angleDeg, const Vector3& axis) {
    const Vector3 n = axis.normalized();
    if (n == Vector3::zero()) return identity();
    const double half = angleDeg * kDeg2Rad * 0.5;
    const float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3& axis) const {
    const Quaternion q = normalized();
    const Vector3 v(q.x, q.y, q.z);
    const float len = v.magnitude();
    // With almost no rotation the axis is undefined, and dividing by len would only magnify
    // rounding noise.
    if (len < 1e-7f) {
        angleDeg = 0.0f;
        axis = Vector3::right();
        return;
    }
    // len and w are the sine and cosine of the half angle. A negative w gives more than 180: w =
    // -0.5 means 240.
    angleDeg = WrapDegrees(2.0 * std::atan2(double(len), double(q.w)) * kRad2Deg);
    axis = v / len;
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = from.normalized();
    const Vector3 t = to.normalized();
    if (f == Vector3::zero() || t == Vector3::zero()) return identity();
    const float d = Vector3::Dot(f, t);
    // This tolerance on the cosine is about 0.08 degrees.
    if (d >= 1.0f - 1e-6f) return identity();
    if (d <= -1.0f + 1e-6f) {
        // Opposite directions: half a turn about any perpendicular axis.
        Vector3 axis = Vector3::Cross(f, Vector3::right());
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(f, Vector3::up());
        return AngleAxis(180.0f, axis);
    }
    const Vector3 c = Vector3::Cross(f, t);
    // sin a and 1 + cos a are in the ratio of sin(a/2) to cos(a/2), so normalizing halves the
    // angle. At 90 degrees both are 1 and become 0.7071.
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
}

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    Vector3 r = Vector3::Cross(up, f);
    // An up that is zero or parallel to forward gives no side direction, so only forward is
    // aligned and up has no say in the roll.
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
    r.Normalize();
    // f and r are perpendicular unit vectors, so u needs no normalizing.
    const Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    // Angle of the relative rotation; atan2 stays accurate for tiny angles.
    const Quaternion r = Inverse(a.normalized()) * b.normalized();
    const double len = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    // q and -q are the same rotation, so the sign of w is dropped and the result stays in 0..180.
    return static_cast<float>(2.0 * std::atan2(len, std::fabs(double(r.w))) * kRad2Deg);
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float n2 = Dot(q, q);
    if (n2 == 0.0f) return identity();
    // Dividing by the squared length also makes this right for non-unit input.
    return {-q.x / n2, -q.y / n2, -q.z / n2, q.w / n2};
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    Quaternion end = b;
    float d = Dot(a, b);
    if (d < 0.0f) {  // take the shorter arc
        end = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // sinTheta nears 0 here and would spoil the weights below; under about 1.8 degrees of theta a
    // straight blend is close enough. It also keeps d above 1 out of acos.
    if (d > 0.9995f) return LerpUnclamped(a, end, t);
    const double theta = std::acos(double(d));
    const double sinTheta = std::sin(theta);
    const float wa = static_cast<float>(std::sin((1.0 - t) * theta) / sinTheta);
    const float wb = static_cast<float>(std::sin(t * theta) / sinTheta);
    return Quaternion(wa * a.x + wb * end.x, wa * a.y + wb * end.y, wa * a.z + wb * end.z,
                      wa * a.w + wb * end.w)
        .normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Negating b when the dot product is negative takes the shorter way round.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const float s = 1.0f - t;
    const float u = t * sign;
    return Quaternion(s * a.x + u * b.x, s * a.y + u * b.y, s * a.z + u * b.z, s * a.w + u * b.w)
        .normalized();
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    const float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and maxDegrees 30, t is a third. A negative maxDegrees turns away from
    // the target.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

Quaternion Quaternion::normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-12f) return identity();
    return {x / n, y / n, z / n, w / n};
}

std::string Quaternion::ToString() const {
    const float values[] = {x, y, z, w};
    return detail::FormatTuple(values, 4, 5);
}

}  // namespace Engine
