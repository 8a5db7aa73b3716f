#pragma once
// The channel between the scripts and the game's native side: requests go out as JSON text
// naming a static method of the native bridge class; answers come back as messages to the
// object "SDKPlatform" and are handed to the callbacks the scripts assign.
// Scripts reach it through reflection (its description below), not a generated binding.
#include <string>

#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"

namespace SDKS {

class SDKPlatform : public Engine::Behaviour {
    CORVANE_OBJECT(SDKPlatform, Engine::Behaviour)
public:
    using Callback = Engine::Delegate<void(std::string)>;

    // The native class every request goes to.
    static constexpr const char* kBridgeClass = "com.MyActivity.BridgeMgr";

    // Creates the persistent object "SDKPlatform" with the component. The native side
    // addresses that name, so there is only ever one: while it lives, Init does nothing.
    static void Init();
    static SDKPlatform* instance();

    // Logs the request, reads it as a MayJson and calls its "type" on the bridge class with
    // "data" as the one argument, or with none when "data" is absent. Text that is not a JSON
    // object throws Engine::FormatException and sends nothing.
    static void callBridgeMgr(const std::string& info);

    // The scripts' callbacks; an assignment replaces the previous one.
    static Callback onCustomAntiAddiction();
    static void set_onCustomAntiAddiction(Callback callback);
    static Callback onYiDunLogin();
    static void set_onYiDunLogin(Callback callback);
    static Callback onIPhoneInfo();
    static void set_onIPhoneInfo(Callback callback);
    static Callback onAgreToggle();
    static void set_onAgreToggle(Callback callback);
    static Callback onRewardVideo();
    static void set_onRewardVideo(Callback callback);
    static Callback onTapTapLogin();
    static void set_onTapTapLogin(Callback callback);

    // Entry points the native side sends its answers to, by name. Each logs and hands msg,
    // unchanged, to its callback; with no callback assigned the answer is dropped.
    void onCallback_CustomAntiAddiction(const std::string& msg);
    void onCallback_YiDunLogin(const std::string& msg);
    void onCallback_TapTapLogin(const std::string& msg);
    void onCallback_getIPhoneInfo(const std::string& msg);
    void onCallback_agreToggle(const std::string& msg);
    void onCallback_RewardVideo(const std::string& msg);

    template <class R>
    static void Describe(R& r) {
        r.property("onCustomAntiAddiction", &SDKPlatform::onCustomAntiAddiction, &SDKPlatform::set_onCustomAntiAddiction);
        r.property("onYiDunLogin", &SDKPlatform::onYiDunLogin, &SDKPlatform::set_onYiDunLogin);
        r.property("onIPhoneInfo", &SDKPlatform::onIPhoneInfo, &SDKPlatform::set_onIPhoneInfo);
        r.property("onAgreToggle", &SDKPlatform::onAgreToggle, &SDKPlatform::set_onAgreToggle);
        r.property("onRewardVideo", &SDKPlatform::onRewardVideo, &SDKPlatform::set_onRewardVideo);
        r.property("onTapTapLogin", &SDKPlatform::onTapTapLogin, &SDKPlatform::set_onTapTapLogin);
        r.property("instance", &SDKPlatform::instance);
        r.method("Init", &SDKPlatform::Init);
        r.method("callBridgeMgr", &SDKPlatform::callBridgeMgr);
        r.method("onCallback_CustomAntiAddiction", &SDKPlatform::onCallback_CustomAntiAddiction);
        r.method("onCallback_YiDunLogin", &SDKPlatform::onCallback_YiDunLogin);
        r.method("onCallback_TapTapLogin", &SDKPlatform::onCallback_TapTapLogin);
        r.method("onCallback_getIPhoneInfo", &SDKPlatform::onCallback_getIPhoneInfo);
        r.method("onCallback_agreToggle", &SDKPlatform::onCallback_agreToggle);
        r.method("onCallback_RewardVideo", &SDKPlatform::onCallback_RewardVideo);
    }
};

} // namespace SDKS
