#pragma once
// A key the build bakes in with a default, that the environment may replace (a non-empty
// variable read at first use) and the program may set. Thread-safe; never logged.
#include <mutex>
#include <string>

namespace Corvane {

class KeySetting {
public:
    KeySetting(const char* environmentVariable, const char* builtIn);

    std::string Get();
    void Set(std::string key);

private:
    std::mutex m_mutex;
    std::string m_key;
};

} // namespace Corvane
