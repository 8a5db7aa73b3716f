#pragma once
// A scene stored in a bundle: the scene document's text, built into a scene when the scene
// manager loads it.
#include <string>

#include "engine/object/Object.h"

namespace Engine {

class SceneAsset final : public Object {
    CORVANE_OBJECT(SceneAsset, Object)
public:
    SceneAsset() = default;
    SceneAsset(std::string name, std::string text) : Object(std::move(name)), m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace Engine
