/*
 * Stores keys sorted by distinct, finite times and evaluates the cubic segment a time falls in.
 * The editing methods keep that order, and Evaluate depends on it: it finds the segment by binary
 * search and divides by the gap between neighbouring keys. A time outside the keys is first
 * wrapped back into their range. The segment is then a Hermite cubic, or a Bezier solved for time
 * when a facing weight is in use. The arithmetic runs in double and is clamped to the float range
 * at the end.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Exceptions.h"

namespace Engine {

namespace {

bool Finite(float v) { return std::isfinite(v); }

// Weights outside 0..1 would let the segment's time run backwards; NaN counts as 0.
double Weight(float w) { return !(w > 0.0f) ? 0.0 : w > 1.0f ? 1.0 : static_cast<double>(w); }

// Brings t (at or beyond the range start + 0 .. length) back into the range, as `mode` says.
double Wrap(WrapMode mode, double t, double start, double length) {
    double offset = t - start;
    switch (mode) {
        case WrapMode::Loop: {
            double r = std::fmod(offset, length);
            if (r < 0.0) r += length;
            return start + r;
        }
        case WrapMode::PingPong: {
            // With start 1 and length 2, t = 4 has offset 3 and gives 1 + (2 - |3 - 2|) = 2,
            // moving backwards.
            double r = std::fmod(offset, 2.0 * length);
            if (r < 0.0) r += 2.0 * length;
            return start + (length - std::fabs(r - length));
        }
        default:
            return std::clamp(t, start, start + length);
    }
}

// Tangents are value per unit of time while s runs 0..1, so they are scaled by the segment's
// duration dt. With flat tangents and values 0 and 10, s = 0.25 gives 0.15625 * 10 = 1.5625.
double Hermite(const Keyframe& a, const Keyframe& b, double s, double dt) {
    const double s2 = s * s;
    const double s3 = s2 * s;
    const double m0 = static_cast<double>(a.outTangent) * dt;
    const double m1 = static_cast<double>(b.inTangent) * dt;
    return (2.0 * s3 - 3.0 * s2 + 1.0) * a.value + (s3 - 2.0 * s2 + s) * m0 + (-2.0 * s3 + 3.0 * s2) * b.value +
           (s3 - s2) * m1;
}

// One coordinate of a cubic Bezier; Bezier() uses it for time, with ends 0 and 1, and again for
// value.
double Cubic(double p0, double p1, double p2, double p3, double u) {
    const double v = 1.0 - u;
    return v * v * v * p0 + 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u * p3;
}

// The weighted form: a cubic Bezier in both time and value, its handles `w` of the segment's
// duration along the tangents. Unweighted sides take 1/3, which makes it the Hermite segment.
double Bezier(const Keyframe& a, const Keyframe& b, double s, double dt) {
    const double w0 = a.weightedOut() ? Weight(a.outWeight) : Keyframe::kDefaultWeight;
    const double w1 = b.weightedIn() ? Weight(b.inWeight) : Keyframe::kDefaultWeight;
    const double x1 = w0;
    const double x2 = 1.0 - w1;
    // Time along the segment grows with u for weights in 0..1: find u with x(u) = s by Newton
    // steps kept inside a shrinking bracket.
    double lo = 0.0;
    double hi = 1.0;
    // For two default weights x(u) equals u, so s is already the answer or very near it; other
    // weights need the search.
    double u = s;
    // The cap ends the loop even if rounding keeps the error above the tolerance; u is then the
    // best value reached.
    for (int i = 0; i < 64; ++i) {
        const double x = Cubic(0.0, x1, x2, 1.0, u) - s;
        if (std::fabs(x) < 1e-12) break;
        if (x > 0.0)
            hi = u;
        else
            lo = u;
        const double v = 1.0 - u;
        const double dx = 3.0 * (v * v * x1 + 2.0 * v * u * (x2 - x1) + u * u * (1.0 - x2));
        // A slope near zero would throw the Newton step far off. Setting next to lo - 1 puts it
        // outside the bracket on purpose, so the line below halves the bracket instead.
        double next = dx > 1e-9 ? u - x / dx : lo - 1.0;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        u = next;
    }
    // The value handles sit at the same fraction of the segment as the time handles: a weight of
    // 0.5, a dt of 2 and a slope of 3 raise y1 by 3 above the key's value.
    const double y1 = a.value + w0 * dt * a.outTangent;
    const double y2 = b.value - w1 * dt * b.inTangent;
    return Cubic(a.value, y1, y2, b.value, u);
}

// Casting a double beyond the float range is undefined, and steep tangents can push a segment
// there, so the value is clamped first.
float ToFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

} // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { set_keys(std::move(keys)); }

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times would divide by zero in the slope; the single key left takes the end value.
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueEnd)});
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve({Keyframe(timeStart, valueStart, slope, slope), Keyframe(timeEnd, valueEnd, slope, slope)});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueEnd)});
    return AnimationCurve({Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, value)});
    return AnimationCurve({Keyframe(timeStart, value), Keyframe(timeEnd, value)});
}

float AnimationCurve::Evaluate(float time) const {
    if (m_keys.empty()) return 0.0f;
    const Keyframe& first = m_keys.front();
    const Keyframe& last = m_keys.back();
    // From here on there are at least two keys with distinct times, so length is above zero and
    // the wrap can divide by it. NaN has no place in the order and takes the first value.
    if (m_keys.size() == 1 || std::isnan(time)) return first.value;
    const double start = first.time;
    const double length = static_cast<double>(last.time) - start;
    double t = time;
    // An infinite time goes straight to the nearer end whatever the mode is, since fmod of
    // infinity is NaN.
    if (t < start)
        t = std::isinf(t) ? start : Wrap(m_preWrapMode, t, start, length);
    else if (t > last.time)
        t = std::isinf(t) ? start + length : Wrap(m_postWrapMode, t, start, length);

    // The segment that starts at or before t; at a key's own time, the segment it starts.
    auto next = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                 [](double value, const Keyframe& k) { return value < k.time; });
    // upper_bound finds no later key when t is exactly the last key's time, which is also where
    // clamping puts later times.
    if (next == m_keys.end()) return last.value;
    if (next == m_keys.begin()) return first.value;
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    // An infinite tangent on either facing side makes the segment a step: the earlier value holds
    // until the next key's time.
    if (!Finite(a.outTangent) || !Finite(b.inTangent)) return a.value;
    const double dt = static_cast<double>(b.time) - a.time;
    const double s = std::clamp((t - a.time) / dt, 0.0, 1.0);
    const double v = a.weightedOut() || b.weightedIn() ? Bezier(a, b, s, dt) : Hermite(a, b, s, dt);
    return ToFloat(v);
}

// The order matters: NaN times would break the sort's ordering, so non-finite keys go first, and
// unique only compares neighbours, so it needs sorted keys. The stable sort makes the first key
// given win among those with equal times.
void AnimationCurve::set_keys(std::vector<Keyframe> keys) {
    std::erase_if(keys, [](const Keyframe& k) { return !Finite(k.time) || !Finite(k.value); });
    std::stable_sort(keys.begin(), keys.end(), ByTime);
    keys.erase(std::unique(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
               keys.end());
    m_keys = std::move(keys);
}

const Keyframe& AnimationCurve::operator[](int index) const {
    CheckIndex(index);
    return m_keys[static_cast<std::size_t>(index)];
}

void AnimationCurve::CheckIndex(int index) const {
    if (index < 0 || index >= length()) throw IndexOutOfRangeException();
}

// Matches the exact float time; a key that is merely close counts as a different one. Answers -1
// when none matches.
int AnimationCurve::IndexOfTime(float time) const {
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), Keyframe(time, 0.0f), ByTime);
    return it != m_keys.end() && it->time == time ? static_cast<int>(it - m_keys.begin()) : -1;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!Finite(key.time) || !Finite(key.value) || IndexOfTime(key.time) >= 0) return -1;
    auto it = m_keys.insert(std::upper_bound(m_keys.begin(), m_keys.end(), key, ByTime), key);
    return static_cast<int>(it - m_keys.begin());
}

int AnimationCurve::AddKey(float time, float value) {
    const int index = AddKey(Keyframe(time, value));
    // Only a key with neighbours on both sides gets a slope: between (0, 0) and (2, 4) a new key
    // gets 4 / 2 = 2, whatever its own value. The test also skips the -1 of a refused key. The
    // neighbours' tangents stay as they were.
    if (index > 0 && index + 1 < length()) {
        const Keyframe& before = m_keys[static_cast<std::size_t>(index - 1)];
        const Keyframe& after = m_keys[static_cast<std::size_t>(index + 1)];
        Keyframe& key = m_keys[static_cast<std::size_t>(index)];
        key.inTangent = key.outTangent = (after.value - before.value) / (after.time - before.time);
    }
    return index;
}

// The key is taken out before the time check, so its own old time does not count as taken. That
// time is then free to fall back on, and a non-finite value falls back to the old one too, so the
// final AddKey is not refused.
int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    CheckIndex(index);
    const Keyframe old = m_keys[static_cast<std::size_t>(index)];
    m_keys.erase(m_keys.begin() + index);
    Keyframe moved = key;
    if (!Finite(moved.value)) moved.value = old.value;
    if (!Finite(moved.time) || IndexOfTime(moved.time) >= 0) moved.time = old.time;
    return AddKey(moved);
}

void AnimationCurve::RemoveKey(int index) {
    CheckIndex(index);
    m_keys.erase(m_keys.begin() + index);
}

// With tangents 1 in and 3 out, weight 0 gives 2 and weight 1 gives 3. NaN counts as weight 0. The
// key's time, value and weights are left alone.
void AnimationCurve::SmoothTangents(int index, float weight) {
    CheckIndex(index);
    Keyframe& key = m_keys[static_cast<std::size_t>(index)];
    const float w = std::isnan(weight) ? 0.0f : std::clamp(weight, -1.0f, 1.0f);
    const float in = Finite(key.inTangent) ? key.inTangent : 0.0f;
    const float out = Finite(key.outTangent) ? key.outTangent : 0.0f;
    key.inTangent = key.outTangent = 0.5f * ((1.0f - w) * in + (1.0f + w) * out);
}

} // namespace Engine
