#pragma once
// The colliders a query walks: those enabled on active objects, kept in a list whose holes are
// reused (entries may be null), plus every live collider by instance id, so that a hit record
// can name its collider without keeping it alive and read it as null once it is gone.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine {

template <class C>
class ColliderRegistry {
public:
    const std::vector<C*>& active() const { return m_active; }

    // Returns the slot taken.
    std::size_t Add(C* collider) {
        if (!m_free.empty()) {
            const std::size_t slot = m_free.back();
            m_free.pop_back();
            m_active[slot] = collider;
            return slot;
        }
        m_active.push_back(collider);
        return m_active.size() - 1;
    }
    void Remove(std::size_t slot, const C* collider) {
        if (slot < m_active.size() && m_active[slot] == collider) {
            m_active[slot] = nullptr;
            m_free.push_back(slot);
        }
    }

    void Live(std::int64_t id, C* collider) { m_live[id] = collider; }
    void Gone(std::int64_t id) { m_live.erase(id); }
    C* Find(std::int64_t id) const {
        const auto it = m_live.find(id);
        return it == m_live.end() ? nullptr : it->second;
    }

private:
    std::vector<C*> m_active;
    std::vector<std::size_t> m_free;
    std::unordered_map<std::int64_t, C*> m_live;
};

} // namespace Engine
