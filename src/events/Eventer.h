#pragma once
// A keyed event hub: callbacks with zero to four typed arguments are registered under a key and
// called by key. Listeners return nothing (Dispatch); executors may return a value (Execut, Execut0).
//
//   IntEventer hub;
//   Engine::Delegate<void(int)> onScore(&view, &ScoreView::Show);
//   hub.AddListener(kScoreChanged, onScore);
//   hub.Dispatch(kScoreChanged, 120);
//   hub.RemoveListener(kScoreChanged, onScore);
//
// A key's chain holds callbacks of one signature (argument types and result type), checked at
// run time: registering another signature throws Engine::ArgumentException, calling with another
// signature throws Engine::InvalidOperationException. Callback parameters compare by their value
// type (int, const int& and int&& are one signature), and text call arguments given as C strings
// are passed as std::string. Every call walks a snapshot of the chain: callbacks added while it
// runs first run at the next call, removed ones still run in this one. No locking.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/Delegate.h"
#include "events/CallbackChain.h"

namespace Corvane {

namespace EventerDetail {

inline constexpr std::size_t kMaxArguments = 4;

// A callback parameter as it is compared: its value type.
template <class A>
using Param = std::remove_cvref_t<A>;

// A call argument as it is passed: its value type, C strings as std::string.
template <class A>
struct CallArgOf {
    using type = std::decay_t<A>;
};
template <class A>
    requires std::is_same_v<std::decay_t<A>, const char*> || std::is_same_v<std::decay_t<A>, char*>
struct CallArgOf<A> {
    using type = std::string;
};
template <class A>
using CallArg = typename CallArgOf<A>::type;

template <class T>
struct IsDelegate : std::false_type {};
template <class Sig>
struct IsDelegate<Engine::Delegate<Sig>> : std::true_type {};

template <class M>
struct CallOperator;
template <class C, class R, class... A>
struct CallOperator<R (C::*)(A...)> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct CallOperator<R (C::*)(A...) const> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct CallOperator<R (C::*)(A...) noexcept> {
    using type = R(A...);
};
template <class C, class R, class... A>
struct CallOperator<R (C::*)(A...) const noexcept> {
    using type = R(A...);
};

template <class R, class... A>
Engine::Delegate<R(A...)> MakeDelegate(const Engine::Delegate<R(A...)>& callback) {
    return callback;
}

template <class R, class... A>
Engine::Delegate<R(A...)> MakeDelegate(R (*fn)(A...)) {
    return Engine::Delegate<R(A...)>(fn);
}

// Any other callable with one call operator. It gets a key of its own unless it converts to a
// function pointer, so it can be removed only through a Delegate copy kept by the caller.
template <class F>
    requires(!IsDelegate<std::remove_cvref_t<F>>::value && requires { &std::remove_cvref_t<F>::operator(); })
auto MakeDelegate(F&& fn) {
    using Sig = typename CallOperator<decltype(&std::remove_cvref_t<F>::operator())>::type;
    return Engine::Delegate<Sig>(std::forward<F>(fn));
}

template <class C, class B, class R, class... A>
    requires std::is_base_of_v<B, C>
Engine::Delegate<R(A...)> MakeDelegate(C* target, R (B::*fn)(A...)) {
    return Engine::Delegate<R(A...)>(static_cast<B*>(target), fn);
}

template <class C, class B, class R, class... A>
    requires std::is_base_of_v<B, C>
Engine::Delegate<R(A...)> MakeDelegate(const C* target, R (B::*fn)(A...) const) {
    return Engine::Delegate<R(A...)>(static_cast<const B*>(target), fn);
}

template <class D>
struct DelegateParts;
template <class R, class... A>
struct DelegateParts<Engine::Delegate<R(A...)>> {
    using Result = R;
    static constexpr std::size_t arity = sizeof...(A);
    using Stored = Engine::Delegate<R(Param<A>...)>;

    static std::type_index Signature() { return typeid(R(Param<A>...)); }

    // The delegate in its stored form, with its identity kept.
    static std::shared_ptr<const void> Store(const Engine::Delegate<R(A...)>& callback) {
        if constexpr (std::is_same_v<Stored, Engine::Delegate<R(A...)>>) {
            return std::make_shared<const Stored>(callback);
        } else {
            return std::make_shared<const Stored>(callback.key(), [callback](Param<A>... args) -> R {
                return callback(std::forward<A>(args)...);
            });
        }
    }
};

template <class K>
concept Hashable = requires(const K& key) {
    { std::hash<K>{}(key) } -> std::convertible_to<std::size_t>;
};

} // namespace EventerDetail

template <class T>
class Eventer {
public:
    using KeyType = T;

    // Listeners: callbacks that return nothing. The callback is an Engine::Delegate, a function
    // pointer, a callable, or a target object and its member function.
    template <class F>
    void AddListener(const T& key, F&& callback) {
        auto d = EventerDetail::MakeDelegate(std::forward<F>(callback));
        static_assert(std::is_void_v<typename EventerDetail::DelegateParts<decltype(d)>::Result>,
                      "a listener returns nothing; register value-returning callbacks with AddExecutor");
        Register(key, d);
    }
    template <class C, class M>
    void AddListener(const T& key, C* target, M method) {
        AddListener(key, EventerDetail::MakeDelegate(target, method));
    }

    template <class F>
    void RemoveListener(const T& key, F&& callback) {
        Unregister(key, EventerDetail::MakeDelegate(std::forward<F>(callback)));
    }
    template <class C, class M>
    void RemoveListener(const T& key, C* target, M method) {
        Unregister(key, EventerDetail::MakeDelegate(target, method));
    }

    // Executors: callbacks that may return a value; they share the store with the listeners.
    template <class F>
    void AddExecutor(const T& key, F&& callback) {
        Register(key, EventerDetail::MakeDelegate(std::forward<F>(callback)));
    }
    template <class C, class M>
    void AddExecutor(const T& key, C* target, M method) {
        Register(key, EventerDetail::MakeDelegate(target, method));
    }

    template <class F>
    void RemoveExecutor(const T& key, F&& callback) {
        Unregister(key, EventerDetail::MakeDelegate(std::forward<F>(callback)));
    }
    template <class C, class M>
    void RemoveExecutor(const T& key, C* target, M method) {
        Unregister(key, EventerDetail::MakeDelegate(target, method));
    }

    // Calls every listener of the key, in registration order, with the arguments.
    template <class... A>
    void Dispatch(const T& key, A&&... args) {
        Run<void>(key, [] {}, std::forward<A>(args)...);
    }

    // Execut(key, args...): as Dispatch.
    // Execut<R>(key, args...): calls every executor R(args...) and returns their results in order;
    // nothing when the key has no callbacks.
    template <class R = void, class... A>
    auto Execut(const T& key, A&&... args)
        -> std::conditional_t<std::is_void_v<R>, void, std::optional<std::vector<R>>> {
        if constexpr (std::is_void_v<R>) {
            Run<void>(key, [] {}, std::forward<A>(args)...);
        } else {
            std::vector<R> results;
            if (!Run<R>(key, [&results](R&& r) { results.push_back(std::move(r)); }, std::forward<A>(args)...))
                return std::nullopt;
            return results;
        }
    }

    // Calls every executor R(args...) of the key and appends each result to `results`.
    template <class R, class... A>
    void Execut(const T& key, std::vector<R>& results, A&&... args) {
        Run<R>(key, [&results](R&& r) { results.push_back(std::move(r)); }, std::forward<A>(args)...);
    }

    // Calls the key's whole chain as one R(args...) and returns the last result; R{} when the key
    // is absent. The signature is checked for the whole chain before any callback runs.
    template <class R, class... A>
    R Execut0(const T& key, A&&... args) {
        static_assert(sizeof...(A) <= EventerDetail::kMaxArguments, "at most four arguments");
        using Stored = Engine::Delegate<R(EventerDetail::CallArg<A>...)>;
        auto it = m_CallbackHandlers.find(key);
        if (it == m_CallbackHandlers.end()) return R();
        const std::type_index signature = typeid(R(EventerDetail::CallArg<A>...));
        const std::shared_ptr<const CallbackChain::Entries> chain = it->second.snapshot();
        for (const CallbackChain::Entry& entry : *chain)
            if (entry.signature != signature) CallbackChain::ThrowCallMismatch(entry.signature, signature);
        std::tuple<EventerDetail::CallArg<A>...> values(std::forward<A>(args)...);
        if constexpr (std::is_void_v<R>) {
            for (const CallbackChain::Entry& entry : *chain)
                std::apply(*static_cast<const Stored*>(entry.callback.get()), values);
        } else {
            std::optional<R> last;
            for (const CallbackChain::Entry& entry : *chain)
                last.emplace(std::apply(*static_cast<const Stored*>(entry.callback.get()), values));
            return std::move(*last);
        }
    }

    // Removes every key and chain.
    void Clear() { m_CallbackHandlers.clear(); }

private:
    using Map = std::conditional_t<EventerDetail::Hashable<T>, std::unordered_map<T, CallbackChain>,
                                   std::map<T, CallbackChain>>;

    template <class D>
    void Register(const T& key, const D& callback) {
        using Parts = EventerDetail::DelegateParts<D>;
        static_assert(Parts::arity <= EventerDetail::kMaxArguments, "at most four arguments");
        if (!callback) return;  // nothing to register
        CallbackChain::Entry entry{Parts::Signature(), callback.key(), Parts::Store(callback)};
        auto it = m_CallbackHandlers.find(key);
        if (it == m_CallbackHandlers.end())
            m_CallbackHandlers.emplace(key, CallbackChain(std::move(entry)));
        else
            it->second.Add(std::move(entry));
    }

    template <class D>
    void Unregister(const T& key, const D& callback) {
        using Parts = EventerDetail::DelegateParts<D>;
        if (!callback) return;
        auto it = m_CallbackHandlers.find(key);
        if (it == m_CallbackHandlers.end()) return;
        it->second.Remove(Parts::Signature(), callback.key());
        if (it->second.empty()) m_CallbackHandlers.erase(it);
    }

    // Walks a snapshot of the key's chain; false when the key is absent. A callback of another
    // signature stops the walk with an error: the ones before it have run, the rest do not.
    template <class R, class OnResult, class... A>
    bool Run(const T& key, OnResult&& onResult, A&&... args) {
        static_assert(sizeof...(A) <= EventerDetail::kMaxArguments, "at most four arguments");
        using Stored = Engine::Delegate<R(EventerDetail::CallArg<A>...)>;
        auto it = m_CallbackHandlers.find(key);
        if (it == m_CallbackHandlers.end()) return false;
        const std::type_index signature = typeid(R(EventerDetail::CallArg<A>...));
        const std::shared_ptr<const CallbackChain::Entries> chain = it->second.snapshot();
        std::tuple<EventerDetail::CallArg<A>...> values(std::forward<A>(args)...);
        for (const CallbackChain::Entry& entry : *chain) {
            if (entry.signature != signature) CallbackChain::ThrowCallMismatch(entry.signature, signature);
            const Stored& callback = *static_cast<const Stored*>(entry.callback.get());
            if constexpr (std::is_void_v<R>)
                std::apply(callback, values);
            else
                onResult(std::apply(callback, values));
        }
        return true;
    }

    Map m_CallbackHandlers;
};

} // namespace Corvane
