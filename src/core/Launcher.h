#pragma once
// Starts the application from the first scene: the Lua host and the native bridge, the
// player settings and the splash, then (after the splash time) the service host and the chain
// that loads the bundle manifest, runs the update-flow script and switches to "download".
#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/object/Behaviour.h"

namespace Engine {
class Animator;
}

namespace Corvane {

class Launcher : public Engine::Behaviour {
    CORVANE_OBJECT(Launcher, Engine::Behaviour)
public:
    bool ConsoleEnabled = true;
    bool LogEnabled = true;
    bool RunInBackground = true;
    std::int32_t targetFrameRate = 60;
    float splashTime = 4.5f;
    // The animator of the launcher's own object, taken when the component is created. Without
    // one the boot goes on without a splash (with a warning).
    Engine::Ref<Engine::Animator> animator;

    // Destroys this component, then its object; meant for an event at the end of the splash.
    void OnLaunchComplete();
    // The service host's continuation: manifest, update flow, then the scene "download".
    static void LogicStart();

    template <class R>
    static void Describe(R& r) {
        r.field("ConsoleEnabled", &Launcher::ConsoleEnabled);
        r.field("LogEnabled", &Launcher::LogEnabled);
        r.field("RunInBackground", &Launcher::RunInBackground);
        r.field("targetFrameRate", &Launcher::targetFrameRate);
        r.field("splashTime", &Launcher::splashTime);
        r.field("animator", &Launcher::animator);
        r.method("OnLaunchComplete", &Launcher::OnLaunchComplete);
    }

protected:
    void Awake() override;
    void Start() override;

private:
    Engine::Routine StartUp();
};

} // namespace Corvane
