#include "core/App.h"

#include "assets/AssetService.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "net/HttpService.h"
#include "net/ZipService.h"
#include "net/download/DownloadService.h"
#include "platform/BuglyService.h"
#include "pools/PoolService.h"
#include "schedule/CoroutineService.h"
#include "schedule/ScheduleService.h"

namespace Corvane {

CORVANE_DEFINE_TYPE(App, "App")

Engine::Ref<App> App::s_inst;

App* App::inst() { return Engine::IsNull(s_inst) ? nullptr : s_inst.get(); }

void App::Startup(std::function<void()> callBack) {
    auto go = Engine::GameObject::Create("App");
    s_inst = go->AddComponent<App>();
    Engine::Object::DontDestroyOnLoad(go);

    // The services, in their fixed order. The asset service comes last: the end of its
    // initialisation runs the boot continuation, which uses all the others. Crash reporting
    // comes first, so that a failure in any of the others is reported.
    Service::BuglyService::Init();
    Service::CoroutineService::Init();
    Service::PoolService::Init();
    Service::ScheduleService::Init();
    Service::HttpService::Init();
    Service::DownloadService::Init();
    Service::ZipService::Init();
    Service::AssetService::Init(std::move(callBack));
}

void App::Update() {
    Service::ScheduleService::Update();
    // The length is read again before every step: an entry added now is updated this frame.
    for (std::size_t i = 0; i < m_updateList.size(); ++i) m_updateList[i]->Update();
}

} // namespace Corvane
