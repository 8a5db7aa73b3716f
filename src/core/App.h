#pragma once
// The service host: one persistent object "App" that creates every framework service at
// start-up in a fixed order and runs the per-frame work not tied to a scene.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/IService.h"
#include "core/IUpdate.h"
#include "engine/object/Behaviour.h"

namespace Corvane {

class App : public Engine::Behaviour {
    CORVANE_OBJECT(App, Engine::Behaviour)
public:
    // Creates the host and initialises the services; callBack continues the boot sequence
    // once the asset service is ready.
    static void Startup(std::function<void()> callBack);
    // The host, or null before Startup (and after its object went away).
    static App* inst();

    // Kept for the scripts' interface; they change nothing.
    template <class T>
    static void AddService() {}
    template <class T>
    static void GetService() {}
    template <class T>
    static void RemoveService() {}

    const std::map<std::string, Service::IService*>& serviceDic() const { return m_serviceDic; }
    std::vector<Service::IUpdate*>& updateList() { return m_updateList; }

protected:
    void Update() override;

private:
    static Engine::Ref<App> s_inst;
    std::map<std::string, Service::IService*> m_serviceDic;
    std::vector<Service::IUpdate*> m_updateList;
};

} // namespace Corvane
