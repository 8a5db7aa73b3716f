#pragma once
// Scene documents: trees of objects with their components and field values.
//   {"objects": [{"name": "Launcher", "active": true,
//                 "components": [{"type": "Launcher", "enabled": true, "fields": {...}}],
//                 "children": [...]}]}
#include <string_view>

namespace Engine {

class Scene;

// Builds the document's objects as roots of `scene`; throws FormatException.
void InstantiateSceneDocument(std::string_view text, Scene& scene);

} // namespace Engine
