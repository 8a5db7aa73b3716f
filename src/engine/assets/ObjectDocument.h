#pragma once
// Builds scene objects from documents (scenes and templates) and resolves the references they
// hold. An object or component node may carry an "id"; a field value {"ref": "ID"} names that
// object or component of the same document, {"asset": "bundle:NAME/ASSET"} (or "ASSET" for
// the document's own bundle) names an asset through the caller's resolver.
//   template: {"name": "Enemy", "components": [...], "children": [...]}
//   scene:    {"objects": [ <object node>, ... ]}
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "engine/base/Ref.h"

namespace Engine {

class GameObject;
class Object;
class Scene;

// How many levels of "children" a document's objects may have, a root counting as the first;
// a deeper document fails with FormatException. (The JSON itself may nest at most
// kMaxDocumentNesting deep.)
constexpr std::size_t kMaxObjectDepth = 256;

// Resolves the text of an {"asset": ...} reference; null when there is no such asset.
using AssetResolver = std::function<Ref<Object>(const std::string& reference)>;

// A scene-less root built from a template document, named `name` when the root names itself
// nothing. Throws FormatException.
Ref<GameObject> BuildTemplateDocument(std::string_view text, const std::string& name, const AssetResolver& assets);

// Builds a scene document's objects as roots of `scene`, activating them once all exist.
// Throws FormatException.
void BuildSceneDocument(std::string_view text, Scene& scene, const AssetResolver& assets);

} // namespace Engine
