/*
 * Carries requests to the native bridge and answers back to registered handlers. callBridgeMgr
 * parses the JSON text and calls the static method it names; each onCallback_ method logs a fixed
 * line and passes its message to the handler for that kind of answer. The bridge class and the
 * handlers are file-level state, so they outlast the component that Init creates.
 */
#include "platform/SDKPlatform.h"

#include <optional>

#include "engine/log/Debug.h"
#include "engine/native/NativeClass.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "platform/MayJson.h"

namespace SDKS {

CORVANE_DEFINE_TYPE(SDKPlatform, "SDKPlatform")

namespace {

Engine::Ref<SDKPlatform> s_instance;
std::optional<Engine::NativeClass> s_brMgr;  // bound on the first request

SDKPlatform::Callback s_onCustomAntiAddiction;
SDKPlatform::Callback s_onYiDunLogin;
SDKPlatform::Callback s_onIPhoneInfo;
SDKPlatform::Callback s_onAgreToggle;
SDKPlatform::Callback s_onRewardVideo;
SDKPlatform::Callback s_onTapTapLogin;

// A handler is optional: with none set, the answer leaves only its log line, and the message text
// itself is not logged.
void Answer(const char* logText, const SDKPlatform::Callback& callback, const std::string& msg) {
    Engine::Debug::Log(logText);
    if (callback) callback(msg);
}

} // namespace

void SDKPlatform::Init() {
    // Repeated calls keep the living component; once its object is gone, the next call creates a
    // new one.
    if (!Engine::IsNull(s_instance)) return;
    auto go = Engine::GameObject::Create("SDKPlatform");
    Engine::Object::DontDestroyOnLoad(go);
    s_instance = go->AddComponent<SDKPlatform>();
}

SDKPlatform* SDKPlatform::instance() { return Engine::IsNull(s_instance) ? nullptr : s_instance.get(); }

void SDKPlatform::callBridgeMgr(const std::string& info) {
    Engine::Debug::Log("SDKPlatform ===>callCommonMgr");
    // Parsing comes before the bridge is bound, so text that FromJson rejects throws from here
    // with nothing called and only the first line logged.
    MayJson json = MayJson::FromJson(info);
    Engine::Debug::Log("SDKPlatform ===>json.type==" + json.type);
    Engine::Debug::Log("SDKPlatform ===>json.data==" + json.data.value_or(""));
    if (!s_brMgr) s_brMgr.emplace(kBridgeClass);
    // Presence decides, not emptiness: {"type":"a","data":""} calls a with an empty string, while
    // {"type":"a"} calls it with no argument. The log line above looks the same for both.
    if (json.data)
        s_brMgr->CallStatic(json.type, *json.data);
    else
        s_brMgr->CallStatic(json.type);
}

// Each kind of answer has one slot, so setting a handler replaces the previous one and setting an
// empty one turns delivery off. The getters return by value, so assigning to the result does not
// change what is registered.
SDKPlatform::Callback SDKPlatform::onCustomAntiAddiction() { return s_onCustomAntiAddiction; }
void SDKPlatform::set_onCustomAntiAddiction(Callback callback) { s_onCustomAntiAddiction = std::move(callback); }
SDKPlatform::Callback SDKPlatform::onYiDunLogin() { return s_onYiDunLogin; }
void SDKPlatform::set_onYiDunLogin(Callback callback) { s_onYiDunLogin = std::move(callback); }
SDKPlatform::Callback SDKPlatform::onIPhoneInfo() { return s_onIPhoneInfo; }
void SDKPlatform::set_onIPhoneInfo(Callback callback) { s_onIPhoneInfo = std::move(callback); }
SDKPlatform::Callback SDKPlatform::onAgreToggle() { return s_onAgreToggle; }
void SDKPlatform::set_onAgreToggle(Callback callback) { s_onAgreToggle = std::move(callback); }
SDKPlatform::Callback SDKPlatform::onRewardVideo() { return s_onRewardVideo; }
void SDKPlatform::set_onRewardVideo(Callback callback) { s_onRewardVideo = std::move(callback); }
SDKPlatform::Callback SDKPlatform::onTapTapLogin() { return s_onTapTapLogin; }
void SDKPlatform::set_onTapTapLogin(Callback callback) { s_onTapTapLogin = std::move(callback); }

// The logged name is not always the method's own, here onJava_customAntiAddiction, so search the
// log by the literal text.
void SDKPlatform::onCallback_CustomAntiAddiction(const std::string& msg) {
    Answer("SDKPlatform ===>onJava_customAntiAddiction", s_onCustomAntiAddiction, msg);
}
void SDKPlatform::onCallback_YiDunLogin(const std::string& msg) {
    Answer("SDKPlatform ===>onYiDunLogin", s_onYiDunLogin, msg);
}
void SDKPlatform::onCallback_TapTapLogin(const std::string& msg) {
    Answer("SDKPlatform ===>onTapTapLogin", s_onTapTapLogin, msg);
}
void SDKPlatform::onCallback_getIPhoneInfo(const std::string& msg) {
    Answer("SDKPlatform ===>onIPhoneInfo", s_onIPhoneInfo, msg);
}
void SDKPlatform::onCallback_agreToggle(const std::string& msg) {
    Answer("SDKPlatform ===>onCallback_agreToggle", s_onAgreToggle, msg);
}
void SDKPlatform::onCallback_RewardVideo(const std::string& msg) {
    Answer("SDKPlatform ===>onCallback_RewardVideo", s_onRewardVideo, msg);
}

} // namespace SDKS
