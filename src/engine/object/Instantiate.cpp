/*
 * Copies a hierarchy in passes: first every object and component, then the fields, then the active
 * flags, and last the entry into a scene or under a parent. The map from originals to copies is
 * filled by the first pass and read by the second, which is how internal references are
 * redirected. The copy has no scene until the last pass, so no hook sees a half-filled component.
 */
#include "engine/object/Instantiate.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTraits.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/Scene.h"
#include "engine/scenes/SceneManager.h"

namespace Engine {

namespace {

using CopyMap = std::unordered_map<const Object*, Ref<Object>>;

struct ObjectPair {
    const GameObject* source;
    Ref<GameObject> copy;
};

// Plain pointers are enough here: the map holds a reference to each copy for as long as the pairs
// are used.
struct ComponentPair {
    const Object* source;
    Object* copy;
};

// Creates the copy's objects and components (no fields yet), parents included.
Ref<GameObject> CopyTree(const GameObject& source, CopyMap& map, std::vector<ObjectPair>& objects,
                         std::vector<ComponentPair>& components) {
    auto copy = GameObject::CreateDetached(source.name());
    map.emplace(&source, copy);
    objects.push_back({&source, copy});
    for (const auto& c : source.components()) {
        if (IsNull(c)) continue;
        Object* target = nullptr;
        if (c.get() == source.transform()) {
            // CreateDetached has already attached a Transform and Attach would throw on a second,
            // so the existing one is paired with the source's.
            target = copy->transform();
            map.emplace(c.get(), copy->transform()->SelfRef<Object>());
        } else {
            auto added = copy->AddComponent(c->GetTypeInfo());
            // The copy is detached and has not awoken, so this only stores the flag and runs no
            // OnEnable or OnDisable.
            if (auto* b = dynamic_cast<const Behaviour*>(c.get()))
                if (auto* nb = dynamic_cast<Behaviour*>(added.get())) nb->set_enabled(b->enabled());
            map.emplace(c.get(), added);
            target = added.get();
        }
        components.push_back({c.get(), target});
    }
    const Transform* t = source.transform();
    for (std::size_t i = 0; i < t->childCount(); ++i)
        CopyTree(*t->GetChild(i)->gameObject(), map, objects, components)
            ->transform()
            ->SetParent(copy->transform(), false);
    return copy;
}

// A field holding one object reference is copied by value and pointed at the copy when it
// names something inside the copied hierarchy; every other field goes through its document
// form (saved from the original, loaded into the copy).
void CopyFields(const Object& source, Object& copy, const CopyMap& map) {
    const MemberInfo::Remap remap = [&map](const Ref<Object>& r) -> Ref<Object> {
        auto it = map.find(r.get());
        // A reference to something outside the copied hierarchy is not in the map and is kept as
        // it is.
        return it != map.end() ? it->second : r;
    };
    for (const MemberInfo* m : source.GetTypeInfo().AllFields()) {
        if (m->copyReferences) {
            m->copyReferences(source, copy, remap);
            continue;
        }
        if (m->get && m->set) {
            // A getter that throws an Exception leaves byValue false, and the field then falls
            // through to save and load.
            Variant value;
            bool byValue = false;
            try {
                value = m->get(&source);
                byValue = value.IsObject() || value.IsScript();
            } catch (const Exception&) {
                // lists and structs have no by-value form
            }
            if (byValue) {
                if (value.IsObject())
                    if (auto it = map.find(value.AsObject().get()); it != map.end()) value = Variant(it->second);
                m->set(&copy, value);
                continue;
            }
        }
        if (!m->save || !m->load) continue;
        nlohmann::json j;
        m->save(source, j);
        m->load(copy, j, nullptr);
    }
}

} // namespace

Ref<GameObject> Instantiate(const Ref<GameObject>& original, Transform* parent) {
    if (IsNull(original)) throw ArgumentException("the object to instantiate is null");
    CopyMap map;
    std::vector<ObjectPair> objects;
    std::vector<ComponentPair> components;
    auto root = CopyTree(*original, map, objects, components);
    // Must wait for the whole tree: a field in the first object may name a component of the last,
    // and the map has to know its copy by then.
    for (const auto& [source, copy] : components) CopyFields(*source, *copy, map);
    // Without a scene this only stores the flags, so nothing awakes yet.
    for (const auto& [source, copy] : objects) copy->SetActive(source->activeSelf());
    // Only the root is renamed: "Crate" gives "Crate(Clone)", while its children keep their names.
    root->set_name(original->name() + "(Clone)");
    if (parent) {
        root->transform()->SetParent(parent, false);
    } else if (Scene* scene = Runtime::Current().scenes().GetActiveScene()) {
        scene->AddRoot(root);
    }
    return root;
}

} // namespace Engine
