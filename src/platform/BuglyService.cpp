/*
 * Creates a scene object that outlives scene loads, adds the component to it and starts the native
 * crash reporter with the identifier that component holds. A component copies the identifier from
 * a program-wide setting once, in its constructor, so a different default only takes effect if it
 * is set before Init runs.
 */
#include "platform/BuglyService.h"

#include "engine/native/CrashReporter.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "lua/bind/ClassBuilder.h"
#include "util/KeySetting.h"

namespace Corvane::Service {

CORVANE_DEFINE_TYPE(BuglyService, "BuglyService")
// The identifier stays a setting of the component, not something scripts read.
CORVANE_LUA_EXPORT_AS(BuglyService, "BuglyService", [](auto& r) {
    r.method("Init", &BuglyService::Init);
    r.property("Instance", &BuglyService::Instance);
    r.property("servicename", &BuglyService::servicename);
})

namespace {

Engine::Ref<BuglyService> s_instance;

// Built on first use, so code running during static initialisation cannot meet the setting
// unconstructed.
KeySetting& AppIdSetting() {
    static KeySetting setting("CORVANE_CRASH_APP_ID", "4c0e27b95a");
    return setting;
}

} // namespace

BuglyService::BuglyService() : _AppID(AppIdSetting().Get()) {}

void BuglyService::Init() {
    auto go = Engine::GameObject::Create("BuglyService");
    Engine::Object::DontDestroyOnLoad(go);
    s_instance = go->AddComponent<BuglyService>();
    Engine::CrashReporter::SetDebugMode(true);
    // Needs the component created above, since its constructor is what fills _AppID.
    Engine::CrashReporter::Init(s_instance->_AppID);
    Engine::CrashReporter::EnableUncaughtErrorHandler();
}

BuglyService* BuglyService::Instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

std::string BuglyService::DefaultAppID() { return AppIdSetting().Get(); }

void BuglyService::set_DefaultAppID(std::string appId) { AppIdSetting().Set(std::move(appId)); }

} // namespace Corvane::Service
