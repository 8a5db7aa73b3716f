#pragma once
// A stack of released objects for reuse, so code that runs every frame need not allocate: once
// warmed up, Get and Release allocate nothing. Optional hooks run on creation, hand-out and return.
//
// Ownership: the caller owns an element from Get until it gives it back with Release; the pool
// owns what is on its stack. An element the caller drops instead is simply deleted.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"

namespace Corvane::Pools {

template <class T>
class Pool {
public:
    using CreateHandle = std::function<std::unique_ptr<T>()>;
    using ElementHandle = std::function<void(T&)>;

    Pool() : m_CreateHandle(&Pool::OnCreateInstance) {}
    // A null createHandle falls back to making a T with its parameterless constructor.
    Pool(CreateHandle createHandle, ElementHandle getHandle, ElementHandle releaseHandle)
        : m_CreateHandle(createHandle ? std::move(createHandle) : CreateHandle(&Pool::OnCreateInstance)),
          m_GetHandle(std::move(getHandle)),
          m_ReleaseHandle(std::move(releaseHandle)) {}

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // How many elements this pool has created.
    std::int32_t countAll() const { return m_countAll; }
    // Elements handed out and not given back (dropped ones included).
    std::int32_t countActive() const { return m_countAll - countInactive(); }
    // Elements on the stack, ready for reuse.
    std::int32_t countInactive() const { return static_cast<std::int32_t>(m_Stack.size()); }

    // The most recently released element, or a new one when none is kept.
    std::unique_ptr<T> Get() {
        std::unique_ptr<T> element;
        if (m_Stack.empty()) {
            element = m_CreateHandle();
            ++m_countAll;
        } else {
            element = std::move(m_Stack.back());
            m_Stack.pop_back();
        }
        if (m_GetHandle) m_GetHandle(*element);
        return element;
    }

    // Gives an element back. Giving back the element already on top of the stack is refused with
    // an error and not kept a second time, so it can never be handed out twice from here.
    void Release(std::unique_ptr<T> element) {
        if (!element) return;
        if (!m_Stack.empty() && m_Stack.back().get() == element.get()) {
            Engine::Debug::LogError("Internal error. Trying to destroy object that is already released to pool.");
            (void)element.release();  // the stack already owns it
            return;
        }
        if (m_ReleaseHandle) m_ReleaseHandle(*element);
        m_Stack.push_back(std::move(element));
    }

    // Deletes every kept element; countAll is unchanged. The stack keeps its capacity.
    void Dispose() { m_Stack.clear(); }

private:
    static std::unique_ptr<T> OnCreateInstance() {
        if constexpr (std::is_default_constructible_v<T>) {
            return std::make_unique<T>();
        } else {
            throw Engine::InvalidOperationException(std::string("type '") + typeid(T).name() +
                                                    "' has no parameterless constructor");
        }
    }

    std::vector<std::unique_ptr<T>> m_Stack;
    CreateHandle m_CreateHandle;
    ElementHandle m_GetHandle;
    ElementHandle m_ReleaseHandle;
    std::int32_t m_countAll = 0;
};

} // namespace Corvane::Pools
