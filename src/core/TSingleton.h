#pragma once
// A lazily created, process-wide instance of a plain class. T keeps its parameterless
// constructor private and befriends TSingleton<T>; a T that anyone may construct is refused
// on first access. Safe to reach from any thread: exactly one T is created.
#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>

#include "engine/base/Exceptions.h"

namespace Corvane {

template <class T>
class TSingleton {
public:
    virtual ~TSingleton() = default;

    static T* Instance() {
        T* existing = s_instance.load(std::memory_order_acquire);
        if (existing) return existing;
        std::lock_guard lock(syslock());
        existing = s_instance.load(std::memory_order_relaxed);
        if (!existing) {
            if constexpr (std::is_default_constructible_v<T>) {
                throw Engine::InvalidOperationException("class must contain a private constructor");
            } else {
                storage().reset(new T());
                existing = storage().get();
                s_instance.store(existing, std::memory_order_release);
            }
        }
        return existing;
    }

    // Per-frame, fixed-step and late hooks; nothing calls them.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

protected:
    TSingleton() = default;

private:
    static std::mutex& syslock() {
        static std::mutex m;
        return m;
    }
    static std::unique_ptr<T>& storage() {
        static std::unique_ptr<T> s;
        return s;
    }
    static inline std::atomic<T*> s_instance{nullptr};
};

} // namespace Corvane
