#include "engine/assets/ObjectDocument.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTraits.h"
#include "engine/scenes/Scene.h"

namespace Engine {

namespace {

// Two passes: every object and component of the document is created first (so a reference may
// name a node further down), then the fields are read. Nothing is activated in between: the
// objects are detached until the caller places them.
class DocumentBuilder final : public LoadContext {
public:
    explicit DocumentBuilder(const AssetResolver& assets) : m_assets(assets) {}

    // `depth` 1 for a root object.
    Ref<GameObject> Create(const nlohmann::json& node, std::size_t depth = 1) {
        if (!node.is_object()) throw FormatException("a scene object must be a JSON object");
        if (depth > kMaxObjectDepth)
            throw FormatException("objects nest deeper than " + std::to_string(kMaxObjectDepth) +
                                  " levels of \"children\"");
        auto go = GameObject::CreateDetached(node.value("name", std::string("New Game Object")));
        m_created.push_back(go);
        Register(node, go);
        if (auto comps = node.find("components"); comps != node.end()) {
            if (!comps->is_array()) throw FormatException("\"components\" of '" + go->name() + "' is not a list");
            for (const auto& c : *comps) {
                if (!c.is_object()) throw FormatException("a component of '" + go->name() + "' is not a JSON object");
                std::string typeName = c.value("type", std::string());
                const TypeInfo* type = TypeInfo::Find(typeName);
                if (!type) throw FormatException("unknown component type '" + typeName + "'");
                Ref<Object> component;
                if (type->IsA(Transform::StaticType())) {
                    component = go->transform()->SelfRef<Object>();
                } else {
                    component = go->AddComponent(*type);
                    if (auto* b = dynamic_cast<Behaviour*>(component.get())) {
                        b->set_enabled(c.value("enabled", true));
                    } else if (c.contains("enabled")) {
                        // Renderers and colliders have a switch of their own.
                        const MemberInfo* m = type->FindMember("enabled");
                        if (m && m->set && !m->readOnly) m->set(component.get(), Variant(c.value("enabled", true)));
                    }
                }
                Register(c, component);
                if (auto f = c.find("fields"); f != c.end()) m_pending.push_back({component, &*f});
            }
        }
        if (auto children = node.find("children"); children != node.end())
            for (const auto& child : *children)
                Create(child, depth + 1)->transform()->SetParent(go->transform(), false);
        m_activity.push_back({go, node.value("active", true)});
        return go;
    }

    // Reads the fields, then applies the active flags (inactive objects stay so in the scene).
    void Finish() {
        for (const auto& p : m_pending) ReadFields(*p.target, *p.fields, this);
        for (const auto& [go, active] : m_activity) go->SetActive(active);
    }

    // After a failure: destroys every object made so far. Their fields may already refer to
    // each other (a cycle of references), which only destruction lets go of.
    void Discard() {
        for (const auto& go : m_created) Object::DestroyImmediate(go);
        m_created.clear();
        m_ids.clear();
        m_pending.clear();
        m_activity.clear();
    }

    Ref<Object> Resolve(const nlohmann::json& reference) const override {
        if (!reference.is_object()) return nullptr;
        if (auto r = reference.find("ref"); r != reference.end()) {
            std::string id = r->is_string() ? r->get<std::string>() : r->dump();
            auto it = m_ids.find(id);
            if (it == m_ids.end()) throw FormatException("reference to the unknown id '" + id + "'");
            return it->second;
        }
        if (auto a = reference.find("asset"); a != reference.end() && a->is_string()) {
            std::string name = a->get<std::string>();
            Ref<Object> asset = m_assets ? m_assets(name) : nullptr;
            if (!asset) Debug::LogError("asset reference '" + name + "' names no loaded asset");
            return asset;
        }
        return nullptr;
    }

private:
    struct Pending {
        Ref<Object> target;
        const nlohmann::json* fields;
    };

    void Register(const nlohmann::json& node, const Ref<Object>& obj) {
        auto id = node.find("id");
        if (id == node.end()) return;
        std::string key = id->is_string() ? id->get<std::string>() : id->dump();
        if (!m_ids.emplace(key, obj).second) throw FormatException("the id '" + key + "' is used twice");
    }

    const AssetResolver& m_assets;
    std::unordered_map<std::string, Ref<Object>> m_ids;
    std::vector<Pending> m_pending;
    std::vector<std::pair<Ref<GameObject>, bool>> m_activity;
    std::vector<Ref<GameObject>> m_created;
};

nlohmann::json Parse(std::string_view text, const std::string& what) {
    nlohmann::json doc = ParseDocument(text, what);
    if (doc.is_discarded() || !doc.is_object()) throw FormatException(what + " is not valid JSON");
    return doc;
}

// Runs one build step; on a failure every object built so far is destroyed, and a node of the
// wrong JSON kind or a type that is no component fails as a FormatException like the rest.
template <class Fn>
void Building(DocumentBuilder& builder, const std::string& what, Fn&& fn) {
    try {
        fn();
    } catch (const nlohmann::json::exception& e) {
        builder.Discard();
        throw FormatException(what + ": " + e.what());
    } catch (const ArgumentException& e) {
        builder.Discard();
        throw FormatException(what + ": " + e.what());
    } catch (...) {
        builder.Discard();
        throw;
    }
}

} // namespace

Ref<GameObject> BuildTemplateDocument(std::string_view text, const std::string& name, const AssetResolver& assets) {
    const std::string what = "template '" + name + "'";
    nlohmann::json doc = Parse(text, what);
    if (!doc.contains("name")) doc["name"] = name;
    DocumentBuilder builder(assets);
    Ref<GameObject> root;
    Building(builder, what, [&] {
        root = builder.Create(doc);
        builder.Finish();
    });
    return root;
}

void BuildSceneDocument(std::string_view text, Scene& scene, const AssetResolver& assets) {
    const std::string what = "scene '" + scene.name() + "'";
    nlohmann::json doc = Parse(text, what);
    DocumentBuilder builder(assets);
    std::vector<Ref<GameObject>> roots;
    Building(builder, what, [&] {
        if (auto objects = doc.find("objects"); objects != doc.end())
            for (const auto& node : *objects) roots.push_back(builder.Create(node));
        builder.Finish();
    });
    // Activation (Awake, OnEnable) happens once every object of the scene exists.
    for (const auto& root : roots) scene.AddRoot(root);
}

} // namespace Engine
