#pragma once
// The system clipboard's text. Kept in memory until a desktop layer that can reach the real
// clipboard installs itself as the backend.
#include <functional>
#include <string>

namespace Engine {

class Clipboard {
public:
    Clipboard() = delete;

    struct Backend {
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };

    static std::string GetText();
    static void SetText(const std::string& text);

    // An empty backend goes back to the in-memory text (which starts empty).
    static void SetBackend(Backend backend);
};

} // namespace Engine
