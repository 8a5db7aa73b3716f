#pragma once
// Opens a web page in the desktop's browser: the opener program (xdg-open unless replaced)
// is started directly with the URL as its one argument, never through a shell.
#include <string>

namespace Engine {

class Browser {
public:
    Browser() = delete;

    // Returns once the opener has started (its exit is collected in the background); false,
    // after an error line, when it cannot be started.
    static bool Open(const std::string& url);

    // The program started by Open, looked up on PATH when it has no slash.
    static std::string opener();
    static void set_opener(std::string program);
};

} // namespace Engine
