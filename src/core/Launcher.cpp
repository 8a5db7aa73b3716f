/*
 * Runs the boot as a coroutine followed by nested callbacks. StartUp prepares the Lua host, the
 * platform bridge and the player settings, plays the splash, waits, and hands LogicStart to
 * App::Startup as its continuation. LogicStart is static and its callbacks capture nothing, so
 * that chain does not need the launcher, which OnLaunchComplete may already have destroyed.
 */
#include "core/Launcher.h"

#include "assets/AssetService.h"
#include "assets/ContentContract.h"
#include "core/App.h"
#include "diagnostics/Loger.h"
#include "engine/anim/Animator.h"
#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "lua/LuaManager.h"
#include "platform/SDKPlatform.h"

namespace Corvane {

CORVANE_DEFINE_TYPE(Launcher, "Launcher")

namespace {

constexpr const char* kSplashState = "Splash";

} // namespace

void Launcher::Awake() { animator = GetComponent<Engine::Animator>(); }

void Launcher::Start() { StartCoroutine(StartUp()); }

Engine::Routine Launcher::StartUp() {
    LuaFramework::LuaManager::Init();
    SDKS::SDKPlatform::Init();
    Engine::Screen::set_sleepTimeout(Engine::Screen::NeverSleep);
    Engine::Application::set_runInBackground(RunInBackground);
    Engine::Application::set_targetFrameRate(targetFrameRate);
    Engine::Debug::set_logEnabled(LogEnabled);
    Loger::set_logEnabled(LogEnabled);

    // An object built in code may have been given its animator after the launcher.
    if (Engine::IsNull(animator)) animator = GetComponent<Engine::Animator>();
    if (!Engine::IsNull(animator))
        animator->Play(kSplashState);
    else
        Engine::Debug::LogWarning("Launcher: no Animator on '" + gameObject()->name() + "'; booting without the splash");

    // The wait does not depend on the animator: without a splash the boot still takes splashTime
    // seconds.
    co_yield Engine::WaitForSeconds(splashTime);
    App::Startup(&Launcher::LogicStart);
}

void Launcher::LogicStart() {
    Loger::Log("####### start logic......");
    Service::AssetService::LoadManifest(Service::ContentContract::kManifestName, [] {
        LuaFramework::LuaManager::UpdateFlow([] {
            Service::AssetService::LoadScene("download", "download", true, false, [] {
                Loger::LogError("测试，。先检查完更新以后，在启动游戏Lua Main");
            });
        });
    });
}

void Launcher::OnLaunchComplete() {
    // The object is reached through this component, so its reference is taken before the component
    // is destroyed.
    Engine::Ref<Engine::GameObject> go = gameObject() ? gameObject()->SelfRef<Engine::GameObject>() : nullptr;
    Engine::Object::Destroy(SelfRef<Engine::Object>());
    if (go) Engine::Object::Destroy(go);
}

} // namespace Corvane
