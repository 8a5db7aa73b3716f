#include "lua/LuaAsset.h"

#include <cstdlib>
#include <mutex>

// The build's script key. Scripts encrypted with another key decrypt to nothing.
#ifndef CORVANE_SCRIPT_DECODE_KEY
#define CORVANE_SCRIPT_DECODE_KEY "HtqWmbZorvNe"
#endif

namespace LuaFramework {

namespace {

constexpr const char* kKeyEnvironmentVariable = "CORVANE_SCRIPT_DECODE_KEY";

// Made on first use: the build's key, or the environment's when it names one.
struct KeySetting {
    KeySetting() {
        const char* fromEnvironment = std::getenv(kKeyEnvironmentVariable);
        key = fromEnvironment && *fromEnvironment ? fromEnvironment : CORVANE_SCRIPT_DECODE_KEY;
    }
    std::mutex mutex;
    std::string key;
};

KeySetting& TheKey() {
    static KeySetting setting;
    return setting;
}

} // namespace

std::string LuaAsset::ScriptDecodeKey() {
    KeySetting& s = TheKey();
    std::lock_guard lock(s.mutex);
    return s.key;
}

void LuaAsset::set_ScriptDecodeKey(std::string key) {
    KeySetting& s = TheKey();
    std::lock_guard lock(s.mutex);
    s.key = std::move(key);
}

} // namespace LuaFramework
