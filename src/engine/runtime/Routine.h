#pragma once
// Routines: C++20 coroutines run by the frame loop. A routine yields what it waits for:
//   co_yield nullptr;                        // the next frame
//   co_yield WaitForSeconds(1.5f);           // game time (scaled)
//   co_yield WaitForSecondsRealtime(2.0f);   // real time, also while time scale is 0
//   co_yield WaitForEndOfFrame();            // the end of this frame
//   co_yield WaitForFixedUpdate();           // after the next fixed step
//   co_yield WaitUntil([&] { return ready; });
//   co_yield WaitWhile([&] { return busy; });
//   co_yield OtherRoutine();                 // runs it as a nested step of this routine
//   co_yield startedCoroutine;               // Ref<Coroutine>: until it ends
//   co_yield operation;                      // anything with IsDone(): until done
// Starting a routine runs its first step inside the start call.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Engine {

class Coroutine;

struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, NextFrame, Seconds, Realtime, EndOfFrame, FixedUpdate, Condition, Coroutine, Nested };
    Kind kind = Kind::None;
    double until = 0;                 // Seconds, Realtime
    std::function<bool()> ready;      // Condition: true when the routine may go on
    std::shared_ptr<Coroutine> target;  // Coroutine
    std::int64_t mark = 0;            // the frame / step counter when it was yielded
};

template <class T>
concept HasIsDone = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};
template <class T>
concept PointerToIsDone = requires(const T& t) {
    { t->IsDone() } -> std::convertible_to<bool>;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::coroutine_handle<promise_type> nested;  // a routine yielded by this one
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always yield_value(std::nullptr_t) { return Set(RoutineWait::Kind::NextFrame); }
        std::suspend_always yield_value(WaitForSeconds w) {
            wait = {};
            wait.kind = RoutineWait::Kind::Seconds;
            wait.until = w.seconds;
            return {};
        }
        std::suspend_always yield_value(WaitForSecondsRealtime w) {
            wait = {};
            wait.kind = RoutineWait::Kind::Realtime;
            wait.until = w.seconds;
            return {};
        }
        std::suspend_always yield_value(WaitForEndOfFrame) { return Set(RoutineWait::Kind::EndOfFrame); }
        std::suspend_always yield_value(WaitForFixedUpdate) { return Set(RoutineWait::Kind::FixedUpdate); }
        std::suspend_always yield_value(WaitUntil w) { return Condition(std::move(w.predicate)); }
        std::suspend_always yield_value(WaitWhile w) {
            return Condition([p = std::move(w.predicate)] { return !p(); });
        }
        std::suspend_always yield_value(Routine&& r);
        std::suspend_always yield_value(std::shared_ptr<Coroutine> c);
        template <class T>
            requires(HasIsDone<T> && std::is_copy_constructible_v<T>)
        std::suspend_always yield_value(const T& op) {
            return Condition([op] { return static_cast<bool>(op.IsDone()); });
        }
        template <class T>
            requires(PointerToIsDone<T> && !std::is_same_v<std::decay_t<T>, std::shared_ptr<Coroutine>>)
        std::suspend_always yield_value(const T& op) {
            return Condition([op] { return !op || static_cast<bool>(op->IsDone()); });
        }

    private:
        std::suspend_always Set(RoutineWait::Kind k) {
            wait = {};
            wait.kind = k;
            return {};
        }
        std::suspend_always Condition(std::function<bool()> ready) {
            wait = {};
            wait.kind = RoutineWait::Kind::Condition;
            wait.ready = std::move(ready);
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            m_handle = std::exchange(o.m_handle, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    explicit operator bool() const { return static_cast<bool>(m_handle); }
    Handle Release() { return std::exchange(m_handle, nullptr); }

private:
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = nullptr;
    }
    Handle m_handle;
};

inline std::suspend_always Routine::promise_type::yield_value(Routine&& r) {
    wait = {};
    wait.kind = RoutineWait::Kind::Nested;
    nested = r.Release();
    return {};
}

inline std::suspend_always Routine::promise_type::yield_value(std::shared_ptr<Coroutine> c) {
    wait = {};
    wait.kind = RoutineWait::Kind::Coroutine;
    wait.target = std::move(c);
    return {};
}

} // namespace Engine
