/*
 * Sends browser and clipboard requests to the Android tools class or to the host's own services,
 * choosing by platform at each call, and times named stopwatches for the log. The stopwatches
 * share one map of start times and one counter, both reached through TheWatches().
 */
#include "platform/DeviceTools.h"

#include <fmt/format.h>

#include <chrono>
#include <map>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/native/Browser.h"
#include "engine/native/Clipboard.h"
#include "engine/native/NativeClass.h"
#include "engine/native/SystemInfo.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

CORVANE_DEFINE_TYPE(DeviceTools, "DeviceTools")
CORVANE_LUA_EXPORT(DeviceTools)

namespace {

// Static state lives as long as the application, which is one runtime: a later runtime
// starts with no watches and numbering from 0 again.
struct Watches {
    std::uint64_t runtimeId = 0;
    std::map<std::string, double> m_watches;  // key -> start, in seconds of the real-time clock
    std::int64_t m_watchId = 0;
};

// Compares the stored runtime id with the current one at each access, with 0 standing for no
// runtime. When runtime 3 gives way to runtime 4, the next call swaps in an empty map and a zero
// counter before returning.
Watches& TheWatches() {
    static Watches watches;
    Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    std::uint64_t id = runtime ? runtime->id() : 0;
    if (watches.runtimeId != id) watches = Watches{id, {}, 0};
    return watches;
}

std::optional<Engine::NativeClass> _androidJc;

// Without a current runtime the platform is not asked, and the host's services are used.
bool OnAndroid() {
    return Engine::Runtime::TryCurrent() && Engine::Application::platform() == Engine::RuntimePlatform::Android;
}

const Engine::NativeClass& Tools() {
    if (!_androidJc) _androidJc.emplace(DeviceTools::kToolsClass);
    return *_androidJc;
}

// The runtime's real time, so that watches follow the stepped clock in tests.
double Now() {
    if (Engine::Runtime* runtime = Engine::Runtime::TryCurrent()) return runtime->RealtimeNow();
    // The epoch of this clock is arbitrary, so only differences between two readings mean
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With the counter at 2, an empty key becomes "2". Before the first automatic start it gives "0",
// a number StartWatch never hands out because it increments first.
std::string KeyOrLast(const Watches& w, const std::optional<std::string>& key) {
    return key && !key->empty() ? *key : std::to_string(w.m_watchId);
}

} // namespace

void DeviceTools::OpenBrowser(const std::string& url) {
    if (OnAndroid())
        Tools().CallStatic("OpenBrowser", url);
    else
        Engine::Browser::Open(url);
}

void DeviceTools::SetClipboard(const std::string& text) {
    if (OnAndroid())
        Tools().CallStatic("SetClipboard", text);
    else
        Engine::Clipboard::SetText(text);
}

std::string DeviceTools::GetClipboard(const std::string&) {
    return OnAndroid() ? Tools().CallStatic("GetClipboard") : Engine::Clipboard::GetText();
}

std::string DeviceTools::GetDeviceUniqueIdentifier() { return Engine::SystemInfo::deviceUniqueIdentifier(); }

void DeviceTools::LogTimestamp(const std::string& msg) {
    // Reads the steady clock directly, so unlike the stopwatches these ticks do not follow the
    // runtime's clock.
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    Engine::Debug::Log(std::to_string(ticks) + " -- " + msg);
}

void DeviceTools::StartWatch(const std::optional<std::string>& key) {
    Watches& w = TheWatches();
    std::string k;
    if (key && !key->empty()) {
        k = *key;
    } else {
        ++w.m_watchId;
        k = std::to_string(w.m_watchId);
    }
    // Named and automatic keys share the map, so a watch named "1" also collides with automatic
    // number 1.
    if (w.m_watches.count(k))
        throw Engine::ArgumentException("An item with the same key has already been added. Key: " + k);
    w.m_watches.emplace(k, Now());
}

void DeviceTools::StopWatch(const std::optional<std::string>& key, const std::string& msg, bool clear) {
    Watches& w = TheWatches();
    std::string k = KeyOrLast(w, key);
    auto it = w.m_watches.find(k);
    if (it == w.m_watches.end()) {
        Engine::Debug::Log("v_v: watch " + k + " not found!!!");
        return;
    }
    // Copied out first because erasing the entry invalidates the iterator.
    double start = it->second;
    if (clear) w.m_watches.erase(it);
    // The clock counts seconds: a start of 12.5 read at 12.75 gives 250 ms.
    double elapsedMs = (Now() - start) * 1000.0;
    Engine::Debug::Log(k + " : " + fmt::format("{}", elapsedMs) + " ms " + msg);
}

void DeviceTools::ClearWatch(const std::optional<std::string>& key) {
    Watches& w = TheWatches();
    // Erasing an unknown key does nothing. The counter stays, so the next automatic number is
    // still a new one.
    w.m_watches.erase(KeyOrLast(w, key));
}

} // namespace Corvane
