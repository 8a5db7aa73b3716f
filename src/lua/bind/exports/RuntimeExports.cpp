// The host's static classes as scripts see them: Time, Application, Screen, Debug and
// PlayerPrefs, with the enumerations their members take.
#include <string>

#include "engine/log/Debug.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/render/DebugLines.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "lua/bind/ClassBuilder.h"

namespace Engine::Lua {

namespace {

// Any script value as text, the way `tostring` writes it (its __tostring included).
struct ScriptText {
    // An owned copy of the bytes, so it stays valid after the Lua string it came from has left the
    // stack.
    std::string text;
};

} // namespace

// The specialisation has to stand in Engine::Lua itself, not in the unnamed namespace around
// ScriptText, and before the exports below first use the type. It is what lets the log functions
// take a ScriptText and accept any script value.
template <>
struct Stack<ScriptText> {
    // luaL_tolstring calls a value's __tostring when it has one, so converting an argument can run
    // script code and can raise a Lua error.
    static constexpr bool kRunsMetamethods = true;  // __tostring
    static std::string Name() { return "any"; }
    // Only a missing argument fails to match. An explicit nil counts as a value, so Debug.Log(nil)
    // matches and logs "nil", while Debug.Log() does not match.
    static int Match(lua_State* L, int i) { return lua_type(L, i) == LUA_TNONE ? 0 : 1; }
    // On failure ok is set to false; on success it is left alone, so the caller must start it as
    // true.
    static ScriptText To(lua_State* L, int i, bool& ok) {
        if (lua_type(L, i) == LUA_TNONE) {
            ok = false;
            return {};
        }
        std::size_t n = 0;
        // Pushes the text as a new string on the stack and returns a pointer into it. A number 10
        // gives "10" and true gives "true". If __tostring raises an error, that happens before the
        // std::string below is built.
        const char* s = luaL_tolstring(L, i, &n);
        // The copy must come before the pop: once the string is off the stack Lua may collect it
        // and s would dangle. Passing the length keeps zero bytes inside the text.
        ScriptText out{std::string(s, n)};
        // Removes the string pushed above, so the stack is as high as on entry and the indices of
        // the other arguments still hold.
        lua_pop(L, 1);
        return out;
    }
    static void Push(lua_State* L, const ScriptText& v) { lua_pushlstring(L, v.text.data(), v.text.size()); }
};

namespace {

// These four take ScriptText rather than std::string so that the binder converts arguments through
// the Stack specialisation above; a plain string parameter would not go through it.
void Log(const ScriptText& message) { Debug::Log(message.text); }
void LogWarning(const ScriptText& message) { Debug::LogWarning(message.text); }
void LogError(const ScriptText& message) { Debug::LogError(message.text); }
void LogException(const ScriptText& message) { Debug::LogException(message.text); }

// Asks for the current store on each call instead of keeping a reference, so the exports follow
// when another store becomes current.
PlayerPrefs& Prefs() { return PlayerPrefs::Current(); }

} // namespace

} // namespace Engine::Lua

using namespace Engine;
namespace L = Engine::Lua;

// Of the clocks only timeScale, fixedDeltaTime and maximumDeltaTime can be assigned; the rest have
// getters only.
CORVANE_LUA_EXPORT_AS(Time, "Time", [](auto& r) {
    r.summary("The frame loop's clocks, in seconds.");
    r.property("time", &Time::time);
    r.property("deltaTime", &Time::deltaTime);
    r.property("unscaledTime", &Time::unscaledTime);
    r.property("unscaledDeltaTime", &Time::unscaledDeltaTime);
    r.property("realtimeSinceStartup", &Time::realtimeSinceStartup);
    // For long runs, where a float loses fine steps: at 131072 seconds, about 36 hours,
    // neighbouring floats are 1/64 of a second apart, which is close to a whole frame at 60 frames
    // a second.
    r.property("realtimeSinceStartupAsDouble", &Time::realtimeSinceStartupAsDouble);
    r.property("timeScale", &Time::timeScale, &Time::set_timeScale);
    r.property("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime);
    r.property("fixedTime", &Time::fixedTime);
    r.property("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime);
    r.property("timeSinceLevelLoad", &Time::timeSinceLevelLoad);
    r.property("frameCount", &Time::frameCount);
    r.property("inFixedTimeStep", &Time::inFixedTimeStep);
})

CORVANE_LUA_EXPORT_AS(Application, "Application", [](auto& r) {
    r.summary("The application: platform, directories and the settings the boot applies.");
    r.property("platform", &Application::platform);
    r.property("isEditor", &Application::isEditor);
    r.property("isMobilePlatform", &Application::isMobilePlatform);
    r.property("dataPath", &Application::dataPath);
    r.property("streamingAssetsPath", &Application::streamingAssetsPath);
    r.property("persistentDataPath", &Application::persistentDataPath);
    r.property("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate);
    r.property("runInBackground", &Application::runInBackground, &Application::set_runInBackground);
    // The screen's setting, also reachable here because boot scripts set it with the others.
    r.property("sleepTimeout", &Screen::sleepTimeout, &Screen::set_sleepTimeout);
    r.property("isFocused", &Application::isFocused);
    r.property("isPlaying", &Application::isPlaying);
    // A function pointer carries no default arguments, so each argument count that scripts may use
    // is registered as an entry of its own.
    r.method("Quit", +[] { Application::Quit(); });
    r.method("Quit", +[](int exitCode) { Application::Quit(exitCode); });
})

CORVANE_LUA_EXPORT_AS(Screen, "Screen", [](auto& r) {
    r.summary("The screen: its size in pixels, density, safe area and sleep setting.");
    // The same accessors as Application's sleepTimeout: both names read and write one setting.
    r.property("sleepTimeout", &Screen::sleepTimeout, &Screen::set_sleepTimeout);
    r.property("width", &Screen::width);
    r.property("height", &Screen::height);
    r.property("dpi", &Screen::dpi);
    r.property("safeArea", &Screen::safeArea);
})

CORVANE_LUA_EXPORT_AS(Debug, "Debug", [](auto& r) {
    r.summary("The host's log; any value is written as tostring writes it.");
    r.method("Log", &L::Log);
    r.method("LogWarning", &L::LogWarning);
    r.method("LogError", &L::LogError);
    r.method("LogException", &L::LogException);
    r.property("logEnabled", &Debug::logEnabled, &Debug::set_logEnabled);
    // The short forms leave the omitted arguments to the defaults of DebugLines, so those values
    // are not repeated here. The last entry binds the function itself with its full parameter
    // list.
    r.method("DrawLine", +[](const Vector3& a, const Vector3& b) { DebugLines::DrawLine(a, b); });
    r.method("DrawLine", +[](const Vector3& a, const Vector3& b, const Color& c) { DebugLines::DrawLine(a, b, c); });
    r.method("DrawLine", +[](const Vector3& a, const Vector3& b, const Color& c, float duration) {
        DebugLines::DrawLine(a, b, c, duration);
    });
    r.method("DrawLine", &DebugLines::DrawLine);
    // Built like DrawLine: two, three and four arguments through lambdas, then the full function.
    r.method("DrawRay", +[](const Vector3& a, const Vector3& d) { DebugLines::DrawRay(a, d); });
    r.method("DrawRay", +[](const Vector3& a, const Vector3& d, const Color& c) { DebugLines::DrawRay(a, d, c); });
    r.method("DrawRay", +[](const Vector3& a, const Vector3& d, const Color& c, float duration) {
        DebugLines::DrawRay(a, d, c, duration);
    });
    r.method("DrawRay", &DebugLines::DrawRay);
})

CORVANE_LUA_EXPORT_AS(PlayerPrefs, "PlayerPrefs", [](auto& r) {
    r.summary("Small typed values by key, kept across runs.");
    // The store's functions need an object, while scripts call PlayerPrefs.HasKey(key) without
    // one; each lambda supplies the current store.
    r.method("HasKey", +[](const std::string& key) { return L::Prefs().HasKey(key); });
    r.method("DeleteKey", +[](const std::string& key) { L::Prefs().DeleteKey(key); });
    r.method("DeleteAll", +[] { L::Prefs().DeleteAll(); });
    // Without a fallback the store decides what a missing key gives; the form below passes the
    // script's own value. GetFloat and GetString follow the same pair.
    r.method("GetInt", +[](const std::string& key) { return L::Prefs().GetInt(key); });
    r.method("GetInt", +[](const std::string& key, int fallback) { return L::Prefs().GetInt(key, fallback); });
    r.method("GetFloat", +[](const std::string& key) { return L::Prefs().GetFloat(key); });
    r.method("GetFloat", +[](const std::string& key, float fallback) { return L::Prefs().GetFloat(key, fallback); });
    r.method("GetString", +[](const std::string& key) { return L::Prefs().GetString(key); });
    r.method("GetString", +[](const std::string& key, const std::string& fallback) {
        return L::Prefs().GetString(key, fallback);
    });
    r.method("SetInt", +[](const std::string& key, int value) { L::Prefs().SetInt(key, value); });
    r.method("SetFloat", +[](const std::string& key, float value) { L::Prefs().SetFloat(key, value); });
    r.method("SetString", +[](const std::string& key, const std::string& value) { L::Prefs().SetString(key, value); });
    r.method("Save", +[] { L::Prefs().Save(); });
})

namespace {

// Editor and player have separate names on each desktop system, so a script testing for Windows
// has to compare with both WindowsPlayer and WindowsEditor.
[[maybe_unused]] const bool corvane_lua_runtime_platform = Engine::Lua::ExportEnum<RuntimePlatform>(
    "RuntimePlatform", {{"OSXEditor", RuntimePlatform::OSXEditor},
                        {"OSXPlayer", RuntimePlatform::OSXPlayer},
                        {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
                        {"WindowsEditor", RuntimePlatform::WindowsEditor},
                        {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
                        {"Android", RuntimePlatform::Android},
                        {"LinuxPlayer", RuntimePlatform::LinuxPlayer},
                        {"LinuxEditor", RuntimePlatform::LinuxEditor},
                        {"WebGLPlayer", RuntimePlatform::WebGLPlayer}});

[[maybe_unused]] const bool corvane_lua_log_type = Engine::Lua::ExportEnum<LogType>(
    "LogType", {{"Error", LogType::Error},
                {"Assert", LogType::Assert},
                {"Warning", LogType::Warning},
                {"Log", LogType::Log},
                {"Exception", LogType::Exception}});

// NeverSleep and SystemSetting are constants of Screen and are exported as int, not as an
// enumeration type of their own.
[[maybe_unused]] const bool corvane_lua_sleep_timeout = Engine::Lua::ExportEnum<int>(
    "SleepTimeout", {{"NeverSleep", Screen::NeverSleep}, {"SystemSetting", Screen::SystemSetting}});

} // namespace
