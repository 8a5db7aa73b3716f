#include "engine/scenes/SceneDocument.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scenes/Scene.h"

namespace Engine {

namespace {

Ref<GameObject> Build(const nlohmann::json& node) {
    if (!node.is_object()) throw FormatException("a scene object must be a JSON object");
    auto go = GameObject::CreateDetached(node.value("name", std::string("New Game Object")));
    if (auto comps = node.find("components"); comps != node.end()) {
        for (const auto& c : *comps) {
            std::string typeName = c.value("type", std::string());
            const TypeInfo* type = TypeInfo::Find(typeName);
            if (!type) throw FormatException("unknown component type '" + typeName + "'");
            if (type->IsA(Transform::StaticType())) {
                if (auto f = c.find("fields"); f != c.end()) ReadFields(*go->transform(), *f);
                continue;
            }
            auto component = go->AddComponent(*type);
            if (auto f = c.find("fields"); f != c.end()) ReadFields(*component, *f);
            if (auto* b = dynamic_cast<Behaviour*>(component.get())) b->set_enabled(c.value("enabled", true));
        }
    }
    if (auto children = node.find("children"); children != node.end())
        for (const auto& child : *children) Build(child)->transform()->SetParent(go->transform(), false);
    go->SetActive(node.value("active", true));
    return go;
}

} // namespace

void InstantiateSceneDocument(std::string_view text, Scene& scene) {
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw FormatException("scene '" + scene.name() + "' is not valid JSON");
    std::vector<Ref<GameObject>> roots;
    if (auto objects = doc.find("objects"); objects != doc.end())
        for (const auto& node : *objects) roots.push_back(Build(node));
    // Activation (Awake, OnEnable) happens once every object of the scene exists.
    for (const auto& root : roots) scene.AddRoot(root);
}

} // namespace Engine
