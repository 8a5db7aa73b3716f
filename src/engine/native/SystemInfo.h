#pragma once
// What the host knows about the machine it runs on.
#include <string>

namespace Engine {

class SystemInfo {
public:
    SystemInfo() = delete;

    // 32 lower-case hex digits, the same on every run on this machine; derived from the
    // machine id (never shown as it is), or from the host name when there is none.
    static std::string deviceUniqueIdentifier();
    static std::string deviceModel();      // the processor architecture, e.g. "x86_64"
    static std::string deviceName();       // the host name
    static std::string operatingSystem();  // e.g. "Linux 6.1.0-18-amd64"
    static int processorCount();
    static int systemMemorySize();  // megabytes
};

} // namespace Engine
