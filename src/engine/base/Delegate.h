#pragma once
// A callable with an identity (target + function), so the same callback can be removed again.
// Built from a free function, a member function and object, or any callable with an explicit key
// (the script layer keys a Lua function by its own identity). A plain lambda gets a unique key.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

namespace Engine {

struct DelegateKey {
    const void* target = nullptr;
    std::array<std::uintptr_t, 2> function{0, 0};

    bool operator==(const DelegateKey&) const = default;

    // A key no other delegate has.
    static DelegateKey Unique() {
        static std::atomic<std::uintptr_t> next{1};
        static const char tag = 0;
        return DelegateKey{&tag, {next.fetch_add(1, std::memory_order_relaxed), 0}};
    }

    // The key of a script function: its identity, the same for every signature, so a function
    // added as one callback type and removed through another still names one callback.
    static DelegateKey Script(const void* identity) {
        static const char tag = 0;
        return DelegateKey{identity, {reinterpret_cast<std::uintptr_t>(&tag), 1}};
    }

    template <class Fn>
    static DelegateKey Of(const void* target, Fn fn) {
        static_assert(sizeof(Fn) <= sizeof(std::array<std::uintptr_t, 2>), "function pointer too wide");
        DelegateKey key;
        key.target = target;
        std::memcpy(key.function.data(), &fn, sizeof(Fn));
        return key;
    }
};

template <class Sig>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    Delegate() = default;
    Delegate(std::nullptr_t) {}

    Delegate(R (*fn)(Args...)) : m_fn(fn), m_key(DelegateKey::Of(nullptr, fn)) {}

    template <class T>
    Delegate(T* obj, R (T::*fn)(Args...))
        : m_fn([obj, fn](Args... a) -> R { return (obj->*fn)(std::forward<Args>(a)...); }),
          m_key(DelegateKey::Of(obj, fn)) {}

    template <class T>
    Delegate(const T* obj, R (T::*fn)(Args...) const)
        : m_fn([obj, fn](Args... a) -> R { return (obj->*fn)(std::forward<Args>(a)...); }),
          m_key(DelegateKey::Of(obj, fn)) {}

    template <class F>
        requires std::is_invocable_r_v<R, F&, Args...>
    Delegate(DelegateKey key, F&& fn) : m_fn(std::forward<F>(fn)), m_key(key) {}

    // Any other callable: anonymous, equal only to its own copies.
    template <class F>
        requires(std::is_invocable_r_v<R, F&, Args...> &&
                 !std::is_same_v<std::decay_t<F>, Delegate> &&
                 !std::is_convertible_v<F, R (*)(Args...)> &&
                 !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
    Delegate(F&& fn) : m_fn(std::forward<F>(fn)), m_key(DelegateKey::Unique()) {}

    template <class F>
        requires(std::is_convertible_v<F, R (*)(Args...)> && !std::is_same_v<std::decay_t<F>, Delegate> &&
                 !std::is_pointer_v<std::decay_t<F>> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
    Delegate(F&& fn) : Delegate(static_cast<R (*)(Args...)>(fn)) {}

    explicit operator bool() const { return static_cast<bool>(m_fn); }
    R operator()(Args... args) const { return m_fn(std::forward<Args>(args)...); }

    const DelegateKey& key() const { return m_key; }
    const Function& function() const { return m_fn; }

    bool operator==(const Delegate& other) const {
        return static_cast<bool>(m_fn) == static_cast<bool>(other.m_fn) && m_key == other.m_key;
    }
    bool operator==(std::nullptr_t) const { return !m_fn; }

private:
    Function m_fn;
    DelegateKey m_key;
};

using Action = Delegate<void()>;

} // namespace Engine
