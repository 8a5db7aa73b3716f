#pragma once
// An asset of raw bytes, read as text or as bytes.
#include <string>
#include <string_view>

#include "engine/object/Object.h"

namespace Engine {

class TextAsset : public Object {
    CORVANE_OBJECT(TextAsset, Object)
public:
    TextAsset() = default;
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), m_bytes(std::move(bytes)) {}

    const std::string& text() const { return m_bytes; }
    const std::string& bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

} // namespace Engine
