/*
 * Routes text calls addressed by class and method name to handlers kept in one process-wide
 * registry. A call is looked up under the registry's mutex, the matching handlers are copied out,
 * and the chosen one then runs unlocked on the calling thread. A handler for the exact method and
 * argument count comes first, then the class-wide handler; a call that matches neither is logged.
 * RegisterDesktopStubs fills the registry for the SDK bridge class, whose device information goes
 * back as a posted message instead of a return value.
 */
#include "engine/native/NativeCalls.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/log/Debug.h"
#include "engine/native/NativeMessages.h"
#include "engine/native/SystemInfo.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {

// Both argument counts of one method share this entry; an empty function means that count is not
// provided.
struct Methods {
    NativeCalls::Handler0 none;
    NativeCalls::Handler1 one;
};

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Methods> methods;
    std::map<std::string, NativeCalls::ClassHandler> classes;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry();  // native calls may come from threads at exit
    return *registry;
}

std::string Described(const std::string& className, const std::string& method, const std::optional<std::string>& arg) {
    return className + "." + method + "(" + (arg ? *arg : std::string()) + ")";
}

const char* const kBridgeClass = "com.MyActivity.BridgeMgr";

std::string DeviceInfoJson() {
    nlohmann::json j;
    j["deviceModel"] = SystemInfo::deviceModel();
    j["deviceName"] = SystemInfo::deviceName();
    j["deviceUniqueIdentifier"] = SystemInfo::deviceUniqueIdentifier();
    j["operatingSystem"] = SystemInfo::operatingSystem();
    j["processorCount"] = SystemInfo::processorCount();
    j["systemMemorySize"] = SystemInfo::systemMemorySize();
    // The platform is asked for only while a runtime exists; without one the "platform" key is
    // left out.
    if (Runtime::TryCurrent()) j["platform"] = RuntimePlatformName(Application::platform());
    return j.dump();
}

std::string AnswerDeviceInfo() {
    NativeMessages::Send("SDKPlatform", "onCallback_getIPhoneInfo", DeviceInfoJson());
    return "";
}

} // namespace

std::string NativeCalls::CallStatic(const std::string& className, const std::string& method) {
    return Call(className, method, std::nullopt);
}

std::string NativeCalls::CallStatic(const std::string& className, const std::string& method, const std::string& arg) {
    return Call(className, method, arg);
}

std::string NativeCalls::Call(const std::string& className, const std::string& method,
                              const std::optional<std::string>& arg) {
    // Copies keep a handler alive even if another thread replaces or unregisters it while it runs.
    Handler0 none;
    Handler1 one;
    ClassHandler whole;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.methods.find({className, method}); it != r.methods.end()) {
            none = it->second.none;
            one = it->second.one;
        }
        if (auto it = r.classes.find(className); it != r.classes.end()) whole = it->second;
    }
    // The argument count must match too: if only open(arg) is registered, a call of open() leaves
    // this false and goes to the class handler, or is logged when there is none.
    bool found = arg ? static_cast<bool>(one) : static_cast<bool>(none);
    if (!found && !whole) {
        Debug::LogError("native call failed: no static method '" + method + "' taking " +
                        (arg ? "one argument" : "no argument") + " in class '" + className + "'");
        return "";
    }
    // Handlers run outside the lock: they may register, call or send messages themselves.
    try {
        if (found) return arg ? one(*arg) : none();
        return whole(method, arg);
    } catch (const std::exception& e) {
        Debug::LogError("native call failed: " + Described(className, method, arg) + ": " + e.what());
    }
    return "";
}

void NativeCalls::Register(const std::string& className, const std::string& method, Handler0 handler) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Creates the entry when needed and leaves a one-argument handler of the same method in place.
    r.methods[{className, method}].none = std::move(handler);
}

void NativeCalls::Register(const std::string& className, const std::string& method, Handler1 handler) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.methods[{className, method}].one = std::move(handler);
}

void NativeCalls::RegisterClass(const std::string& className, ClassHandler handler) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.classes[className] = std::move(handler);
}

void NativeCalls::Unregister(const std::string& className, const std::string& method) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // A class handler stays registered, so it can still answer later calls of this method.
    r.methods.erase({className, method});
}

void NativeCalls::Clear() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.methods.clear();
    r.classes.clear();
}

void NativeCalls::RegisterDesktopStubs() {
    Register(kBridgeClass, "getIPhoneInfo", Handler0([] { return AnswerDeviceInfo(); }));
    Register(kBridgeClass, "getIPhoneInfo", Handler1([](const std::string&) { return AnswerDeviceInfo(); }));
    // Call prefers an exact match, so "getIPhoneInfo" does not reach this handler while the two
    // registrations above stand.
    RegisterClass(kBridgeClass, [](const std::string& method, const std::optional<std::string>& arg) {
        Debug::Log("desktop native stub: " + Described(kBridgeClass, method, arg));
        return std::string();
    });
}

} // namespace Engine
