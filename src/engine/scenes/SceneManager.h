#pragma once
// Loads and unloads scenes: the package's built-in scenes by name or build index, and scenes
// from other sources that hand over a function filling the new scene. Single loads replace
// every loaded scene except the one holding the objects kept across loads.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Event.h"
#include "engine/base/Ref.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/scenes/Scene.h"

namespace Engine {

class GameObject;
class Runtime;

class SceneManager {
public:
    using Populate = std::function<void(Scene&)>;

    explicit SceneManager(Runtime& runtime);
    ~SceneManager();

    // Built-in scenes, in build order: the package's list, then scenes registered in code.
    void RegisterBuiltinScene(std::string name, Populate populate);
    int sceneCountInBuildSettings() const { return static_cast<int>(m_builtin.size()); }
    int BuildIndexOf(std::string_view nameOrPath) const;

    // At once; null (with an error logged) when no built-in scene has that name.
    Scene* LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
    Scene* LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Completes in a later frame, once allowSceneActivation is true; null when unknown.
    Ref<AsyncOperation> LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);

    // Scenes from other sources (bundles).
    Scene* LoadSceneFrom(std::string name, std::string path, int buildIndex, Populate populate, LoadSceneMode mode);
    Ref<AsyncOperation> LoadSceneFromAsync(std::string name, std::string path, int buildIndex, Populate populate,
                                           LoadSceneMode mode);

    // Completes in a later frame; null when the scene is not loaded or is the last one.
    Ref<AsyncOperation> UnloadSceneAsync(std::string_view name);
    Ref<AsyncOperation> UnloadSceneAsync(Scene* scene);

    Scene* GetActiveScene() const { return m_active; }
    bool SetActiveScene(Scene* scene);
    Scene* GetSceneByName(std::string_view name) const;
    int sceneCount() const { return static_cast<int>(m_loaded.size()); }
    Scene* GetSceneAt(int index) const;
    // Loaded scenes and then the scene of objects kept across loads.
    std::vector<Scene*> AllLoadedScenes() const;
    Scene& dontDestroyOnLoadScene() { return *m_keep; }

    Event<Scene*, LoadSceneMode>& sceneLoaded() { return m_sceneLoaded; }
    Event<Scene*>& sceneUnloaded() { return m_sceneUnloaded; }

    void MoveToDontDestroyOnLoad(GameObject* root);
    void DestroyEverything();

private:
    struct Builtin {
        std::string name;
        Populate populate;
    };
    const Builtin* FindBuiltin(std::string_view nameOrPath, int* index) const;
    // As FindBuiltin, logging the error when there is no such scene.
    const Builtin* RequireBuiltin(std::string_view nameOrPath, int* index) const;
    Scene* DoLoad(std::string name, std::string path, int buildIndex, const Populate& populate, LoadSceneMode mode);
    void DoUnload(Scene* scene);
    void TrimUnloaded();

    Runtime& m_runtime;
    std::vector<Builtin> m_builtin;
    std::vector<std::unique_ptr<Scene>> m_loaded;
    std::vector<std::unique_ptr<Scene>> m_unloaded;  // kept while objects may still point at them
    std::unique_ptr<Scene> m_keep;
    Scene* m_active = nullptr;
    int m_nextHandle = 1;
    Event<Scene*, LoadSceneMode> m_sceneLoaded;
    Event<Scene*> m_sceneUnloaded;
};

} // namespace Engine
