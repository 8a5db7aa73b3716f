#include "lua/LuaAsset.h"

#include "util/KeySetting.h"

// The build's script key. Scripts encrypted with another key decrypt to nothing.
#ifndef CORVANE_SCRIPT_DECODE_KEY
#define CORVANE_SCRIPT_DECODE_KEY "HtqWmbZorvNe"
#endif

namespace LuaFramework {

namespace {

// Made on first use: the build's key, or the environment's when it names one.
Corvane::KeySetting& TheKey() {
    static Corvane::KeySetting setting("CORVANE_SCRIPT_DECODE_KEY", CORVANE_SCRIPT_DECODE_KEY);
    return setting;
}

} // namespace

std::string LuaAsset::ScriptDecodeKey() { return TheKey().Get(); }

void LuaAsset::set_ScriptDecodeKey(std::string key) { TheKey().Set(std::move(key)); }

} // namespace LuaFramework
