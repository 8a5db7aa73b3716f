/*
 * Keeps a scene's ordered list of root objects, which has to agree with the scene each object
 * points to. AddRoot detaches an object from its parent and old scene before AddRootRaw lists it;
 * callers of AddRootRaw do that detaching themselves. RemoveRoot edits the list only and leaves
 * the object's scene pointer alone.
 */
#include "engine/scenes/Scene.h"

#include <algorithm>

#include "engine/object/GameObject.h"

namespace Engine {

Scene::Scene(std::string name, std::string path, int buildIndex, int handle)
    : m_name(std::move(name)), m_path(std::move(path)), m_buildIndex(buildIndex), m_handle(handle) {}

Scene::~Scene() = default;

std::vector<Ref<GameObject>> Scene::GetRootGameObjects() const {
    std::vector<Ref<GameObject>> out;
    out.reserve(m_roots.size());
    for (const auto& r : m_roots)
        if (!r->IsDestroyed()) out.push_back(r);
    return out;
}

void Scene::AddRootRaw(const Ref<GameObject>& go) {
    m_roots.push_back(go);
    go->SetSceneRecursive(this);
}

void Scene::AddRoot(const Ref<GameObject>& go) {
    if (go->transform()->parent()) go->transform()->SetParent(nullptr, true);
    // This also covers an object already in this scene, which moves to the end instead of being
    // listed twice.
    if (go->scene()) go->scene()->RemoveRoot(go.get());
    AddRootRaw(go);
    go->UpdateActiveInHierarchy(true);
}

void Scene::RemoveRoot(GameObject* go) {
    m_roots.erase(std::remove_if(m_roots.begin(), m_roots.end(), [&](const auto& r) { return r.get() == go; }),
                  m_roots.end());
}

std::size_t Scene::RootIndexOf(const GameObject* go) const {
    for (std::size_t i = 0; i < m_roots.size(); ++i)
        if (m_roots[i].get() == go) return i;
    return 0;
}

void Scene::MoveRoot(GameObject* go, std::size_t index) {
    auto it = std::find_if(m_roots.begin(), m_roots.end(), [&](const auto& r) { return r.get() == go; });
    if (it == m_roots.end()) return;
    Ref<GameObject> self = *it;
    m_roots.erase(it);
    // The index counts after removal: moving A to 2 in A, B, C gives B, C, A, and 9 is clamped to
    // 2.
    index = std::min(index, m_roots.size());
    m_roots.insert(m_roots.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void Scene::DestroyAllObjects() {
    // Iterates a copy, since destroying an object may change m_roots.
    auto roots = m_roots;
    for (const auto& r : roots) Object::DestroyImmediate(r);
    m_roots.clear();
    m_loaded = false;
}

} // namespace Engine
