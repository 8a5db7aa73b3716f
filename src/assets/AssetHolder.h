#pragma once
// A data asset carrying an authored, ordered list of assets of one type, picked by position or
// by asset name. The concrete holders name the element type.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/object/Object.h"

namespace Corvane {

template <class T>
class AssetHolder : public Engine::Object {
public:
    std::int32_t count() const { return static_cast<std::int32_t>(m_list.size()); }

    // The entry at index; null when index is out of range.
    Engine::Ref<Engine::Object> operator[](std::int32_t index) const { return get_Item(index); }
    Engine::Ref<Engine::Object> get_Item(std::int32_t index) const {
        if (index < 0 || index >= count()) return nullptr;
        return m_list[static_cast<std::size_t>(index)];
    }

    // The first entry whose asset name is exactly name; empty slots are passed over.
    Engine::Ref<T> Find(const std::string& name) const {
        for (const auto& entry : m_list)
            if (!Engine::IsNull(entry) && entry->name() == name) return entry;
        return nullptr;
    }

    void Clear() { m_list.clear(); }

    const std::vector<Engine::Ref<T>>& list() const { return m_list; }
    void set_list(std::vector<Engine::Ref<T>> list) { m_list = std::move(list); }

protected:
    std::vector<Engine::Ref<T>> m_list;
};

} // namespace Corvane
