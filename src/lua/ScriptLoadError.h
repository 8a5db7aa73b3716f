#pragma once
// A script the verifying loader refuses (too short, or its signature does not verify); the
// message is what the script that required it sees.
#include "engine/base/Exceptions.h"

namespace LuaFramework {

class ScriptLoadError : public Engine::Exception {
public:
    using Engine::Exception::Exception;
};

} // namespace LuaFramework
