#pragma once
// Calls into the platform's native side: a static method of a named native class, with no
// argument or one text argument, answering with text. On the desktop the native side is a
// registry that the embedding application, a test or a player plugin fills.
#include <functional>
#include <optional>
#include <string>

namespace Engine {

class NativeCalls {
public:
    NativeCalls() = delete;

    using Handler0 = std::function<std::string()>;
    using Handler1 = std::function<std::string(const std::string&)>;
    // Answers every method of a class that has no handler of its own (method, argument).
    using ClassHandler = std::function<std::string(const std::string&, const std::optional<std::string>&)>;

    // Calls className.method() or className.method(arg) and returns its text ("" for methods
    // that answer nothing). A method nobody provides, or one that does not take that many
    // arguments, is logged as one error line and answers ""; a handler that throws is logged
    // the same way. Safe from any thread; the handler runs on the calling thread.
    static std::string CallStatic(const std::string& className, const std::string& method);
    static std::string CallStatic(const std::string& className, const std::string& method, const std::string& arg);

    // A later registration of the same class, method and argument count replaces the earlier.
    static void Register(const std::string& className, const std::string& method, Handler0 handler);
    static void Register(const std::string& className, const std::string& method, Handler1 handler);
    static void RegisterClass(const std::string& className, ClassHandler handler);
    // Forgets both argument counts of the method.
    static void Unregister(const std::string& className, const std::string& method);
    // Forgets everything registered, class handlers included.
    static void Clear();

    // A stand-in for the game's native side on the desktop: the SDK bridge class answers its
    // device-information request ("getIPhoneInfo") with a JSON text describing this machine,
    // delivered to "SDKPlatform"."onCallback_getIPhoneInfo" at the next frame, and logs every
    // other request it gets.
    static void RegisterDesktopStubs();

private:
    static std::string Call(const std::string& className, const std::string& method,
                            const std::optional<std::string>& arg);
};

} // namespace Engine
