#pragma once
// An ordered listener list: authored listeners (from documents) first, then added ones.
// Add and remove by delegate identity; invocation runs over a snapshot, so listeners may
// add or remove listeners (themselves included) while it runs.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/base/Delegate.h"

namespace Engine {

template <class... Args>
class Event {
public:
    using Listener = Delegate<void(Args...)>;

    void AddAuthored(Listener listener) { Edit(m_authored).push_back(std::move(listener)); }

    void Add(Listener listener) {
        if (listener) Edit(m_added).push_back(std::move(listener));
    }

    // Removes the most recently added listener with the same identity; true when one was found.
    bool Remove(const Listener& listener) {
        if (!m_added) return false;
        for (std::size_t i = m_added->size(); i-- > 0;) {
            if ((*m_added)[i] == listener) {
                auto& list = Edit(m_added);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

    // Removes every added listener (authored ones stay).
    void RemoveAll() { m_added.reset(); }
    void Clear() {
        m_added.reset();
        m_authored.reset();
    }

    bool Contains(const Listener& listener) const {
        for (const auto* list : {m_authored.get(), m_added.get()})
            if (list)
                for (const auto& l : *list)
                    if (l == listener) return true;
        return false;
    }

    std::size_t Count() const { return (m_authored ? m_authored->size() : 0) + (m_added ? m_added->size() : 0); }
    std::size_t AddedCount() const { return m_added ? m_added->size() : 0; }
    bool Empty() const { return Count() == 0; }

    void Invoke(Args... args) const {
        auto authored = m_authored;
        auto added = m_added;
        if (authored)
            for (const auto& l : *authored) l(args...);
        if (added)
            for (const auto& l : *added) l(args...);
    }

    void operator()(Args... args) const { Invoke(args...); }
    Event& operator+=(Listener l) {
        Add(std::move(l));
        return *this;
    }
    Event& operator-=(const Listener& l) {
        Remove(l);
        return *this;
    }

private:
    using List = std::vector<Listener>;

    // Copy on write: a running Invoke keeps the list it started with.
    static List& Edit(std::shared_ptr<List>& list) {
        if (!list)
            list = std::make_shared<List>();
        else if (list.use_count() > 1)
            list = std::make_shared<List>(*list);
        return *list;
    }

    std::shared_ptr<List> m_authored;
    std::shared_ptr<List> m_added;
};

} // namespace Engine
