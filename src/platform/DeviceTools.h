#pragma once
// A static toolbox for the scripts: the system browser and clipboard, the device identifier,
// and timing aids that write elapsed times to the log (named stopwatches, raw timestamps).
// On Android the browser and clipboard go through the native tools class; elsewhere through
// the host's own browser opener and clipboard.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/object/Object.h"

namespace Corvane {

class DeviceTools : public Engine::Object {
    CORVANE_OBJECT(DeviceTools, Engine::Object)
public:
    DeviceTools() = delete;

    static constexpr const char* kToolsClass = "com.u3d.tools.U3dTools";

    static void OpenBrowser(const std::string& url);
    static void SetClipboard(const std::string& text);
    // The argument is not used.
    static std::string GetClipboard(const std::string& unused);
    static std::string GetDeviceUniqueIdentifier();

    // Logs the high-resolution timestamp (raw ticks) + " -- " + msg.
    static void LogTimestamp(const std::string& msg);

    // Stopwatches read the host's real-time clock (stepped in tests). An empty or missing key
    // starts the next automatic number; stopping or clearing with one means the last number.
    // Starting a key that is running throws Engine::ArgumentException and keeps its start.
    static void StartWatch(const std::optional<std::string>& key);
    // Logs key + " : " + elapsed milliseconds + " ms " + msg, or that the key is not running;
    // clear forgets the key after reading it.
    static void StopWatch(const std::optional<std::string>& key, const std::string& msg, bool clear);
    static void ClearWatch(const std::optional<std::string>& key);

    template <class R>
    static void Describe(R& r) {
        r.method("OpenBrowser", &DeviceTools::OpenBrowser);
        r.method("SetClipboard", &DeviceTools::SetClipboard);
        r.method("GetClipboard", &DeviceTools::GetClipboard);
        r.method("GetDeviceUniqueIdentifier", &DeviceTools::GetDeviceUniqueIdentifier);
        r.method("LogTimestamp", &DeviceTools::LogTimestamp);
        r.method("StartWatch", &DeviceTools::StartWatch);
        r.method("StopWatch", &DeviceTools::StopWatch);
        r.method("ClearWatch", &DeviceTools::ClearWatch);
    }
};

} // namespace Corvane
