#pragma once
// An asset of raw bytes, read as text or as bytes. A text asset from a bundle shares the
// bundle file's bytes instead of copying them.
#include <memory>
#include <string>
#include <string_view>

#include "engine/object/Object.h"

namespace Engine {

class TextAsset : public Object {
    CORVANE_OBJECT(TextAsset, Object)
public:
    TextAsset() = default;
    TextAsset(std::string name, std::string bytes)
        : Object(std::move(name)), m_own(std::move(bytes)), m_view(m_own) {}
    // Bytes that `owner` keeps alive (for as long as this asset lives).
    TextAsset(std::string name, std::shared_ptr<const void> owner, std::string_view bytes)
        : Object(std::move(name)), m_owner(std::move(owner)), m_view(bytes) {}

    std::string_view text() const { return m_view; }
    std::string_view bytes() const { return m_view; }
    std::size_t size() const { return m_view.size(); }

private:
    std::string m_own;
    std::shared_ptr<const void> m_owner;
    std::string_view m_view;
};

} // namespace Engine
