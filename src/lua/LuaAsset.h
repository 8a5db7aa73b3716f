#pragma once
// The script data-asset type. Its static ScriptDecodeKey is the XXTEA key of the shipped
// scripts; it must match the key the content pipeline encrypted them with.
#include <string>

namespace LuaFramework {

class LuaAsset {
public:
    LuaAsset() = delete;

    // Starts as the build's key, unless the environment variable CORVANE_SCRIPT_DECODE_KEY is
    // set (non-empty) when the key is first needed. The key is never written to the log.
    static std::string ScriptDecodeKey();
    static void set_ScriptDecodeKey(std::string key);
};

} // namespace LuaFramework
