#pragma once
// Answers from the native side: a text delivered to a method of a named scene object on the
// main thread, as the host's send-message-by-name.
#include <string>

namespace Engine {

class NativeMessages {
public:
    NativeMessages() = delete;

    // Safe from any thread while the runtime lives. Delivered at the completion point of the
    // next frame to the components of the active object named objectName (the first one
    // found), which receive method(text); an object that does not exist then is logged.
    static void Send(const std::string& objectName, const std::string& method, const std::string& text);
};

} // namespace Engine
