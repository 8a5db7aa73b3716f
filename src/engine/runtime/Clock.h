#pragma once
// The frame loop's source of real time: the wall clock for the player, a stepped one for tests.
#include <chrono>

namespace Engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin; never goes back.
    virtual double Now() const = 0;
    virtual bool IsStepped() const { return false; }
};

class RealClock final : public Clock {
public:
    RealClock() : m_origin(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    }

private:
    std::chrono::steady_clock::time_point m_origin;
};

class SteppedClock final : public Clock {
public:
    double Now() const override { return m_now; }
    bool IsStepped() const override { return true; }
    void Advance(double seconds) { m_now += seconds; }

private:
    double m_now = 0;
};

} // namespace Engine
