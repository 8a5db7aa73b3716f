#pragma once
// A loaded scene: a name, a build index and its root objects in order.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace Engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    Scene(std::string name, std::string path, int buildIndex, int handle);
    ~Scene();

    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    int buildIndex() const { return m_buildIndex; }
    int handle() const { return m_handle; }
    bool isLoaded() const { return m_loaded; }

    std::vector<Ref<GameObject>> GetRootGameObjects() const;
    std::size_t rootCount() const { return m_roots.size(); }

    // Adds a parentless object as the last root and activates it.
    void AddRoot(const Ref<GameObject>& go);

private:
    friend class SceneManager;
    friend class GameObject;
    friend class Transform;
    void AddRootRaw(const Ref<GameObject>& go);
    void RemoveRoot(GameObject* go);
    std::size_t RootIndexOf(const GameObject* go) const;
    void MoveRoot(GameObject* go, std::size_t index);
    void DestroyAllObjects();

    std::string m_name;
    std::string m_path;
    int m_buildIndex;
    int m_handle;
    bool m_loaded = true;
    std::vector<Ref<GameObject>> m_roots;
};

} // namespace Engine
