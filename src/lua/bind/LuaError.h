#pragma once
// A Lua error that reached host code: the message and the Lua traceback where it was raised.
#include <string>

#include "engine/base/Exceptions.h"

namespace Engine::Lua {

class LuaError : public Engine::Exception {
public:
    LuaError(std::string message, std::string traceback)
        : Engine::Exception(traceback.empty() ? message : message + "\n" + traceback),
          m_message(std::move(message)),
          m_traceback(std::move(traceback)) {}

    const std::string& message() const { return m_message; }
    const std::string& traceback() const { return m_traceback; }

private:
    std::string m_message;
    std::string m_traceback;
};

} // namespace Engine::Lua
