#pragma once
// A component that writes every life-cycle call it gets into a shared journal.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/Behaviour.h"

namespace CorvaneTest {

using Journal = std::vector<std::string>;

class Recorder : public Engine::Behaviour {
public:
    // The journal and tag the next recorder takes at construction, so Awake is recorded too;
    // taken once, so a later recorder does not write into a journal that has gone.
    static inline Journal* nextJournal = nullptr;
    static inline std::string nextTag = "r";
    static void Next(Journal& j, std::string tag = "r") {
        nextJournal = &j;
        nextTag = std::move(tag);
    }

    Recorder() : journal(std::exchange(nextJournal, nullptr)), tag(std::exchange(nextTag, "r")) {}

    Journal* journal = nullptr;
    std::string tag = "r";
    std::function<void(Recorder&)> onUpdate;
    std::function<void(Recorder&)> onStart;
    std::function<void(Recorder&)> onAwake;

    void Note(const std::string& what) {
        if (journal) journal->push_back(tag + "." + what);
    }

protected:
    void Awake() override {
        Note("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool f) override { Note(f ? "Focus" : "Blur"); }
    void OnApplicationQuit() override { Note("Quit"); }
    void OnSceneLoaded(int index) override { Note("SceneLoaded(" + std::to_string(index) + ")"); }
};

} // namespace CorvaneTest
