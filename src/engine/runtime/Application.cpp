/*
 * Gives static access to the application and screen state of the current runtime. Application and
 * Screen keep no data of their own here: their methods reach the state through A(), and setters
 * write straight into it. They therefore depend on a current runtime, except isPlaying, which
 * merely tests whether there is one. The two platform name conversions work from a constant table
 * and need no runtime.
 */
#include "engine/runtime/Application.h"

#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {
// Looked up afresh on each call, so the answers follow whichever runtime is current at that
// moment.
ApplicationState& A() { return Runtime::Current().application(); }

struct PlatformName {
    RuntimePlatform platform;
    const char* name;
    const char* shortName;
};
// Both conversions search this table, so a platform missing here prints as "Unknown" and cannot be
// parsed. Short names must be written in lower case, because parsing compares them with lowered
// input.
constexpr PlatformName kPlatforms[] = {
    {RuntimePlatform::OSXEditor, "OSXEditor", "osx-editor"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer", "osx"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer", "windows"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor", "windows-editor"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer", "ios"},
    {RuntimePlatform::Android, "Android", "android"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer", "linux"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor", "linux-editor"},
    {RuntimePlatform::WebGLPlayer, "WebGLPlayer", "other"},
};
} // namespace

const char* RuntimePlatformName(RuntimePlatform platform) {
    for (const auto& p : kPlatforms)
        if (p.platform == platform) return p.name;
    return "Unknown";
}

// Accepts the full or the short name in any letter case: "WindowsPlayer", "WINDOWS" and "windows"
// all give WindowsPlayer. The whole text has to match; there is no trimming or prefix search.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text) {
    std::string t = Ascii::ToLower(text);
    for (const auto& p : kPlatforms)
        if (t == Ascii::ToLower(p.name) || t == p.shortName) return p.platform;
    return std::nullopt;
}

RuntimePlatform Application::platform() { return A().platform; }
void Application::set_platform(RuntimePlatform platform) { A().platform = platform; }
// Derived from the stored platform, so set_platform changes this answer as well.
bool Application::isEditor() {
    switch (platform()) {
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::LinuxEditor: return true;
        default: return false;
    }
}
bool Application::isMobilePlatform() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}
bool Application::isPlaying() { return Runtime::TryCurrent() != nullptr; }
std::string Application::dataPath() { return A().dataPath; }
std::string Application::streamingAssetsPath() { return A().streamingAssetsPath; }
std::string Application::persistentDataPath() { return A().persistentDataPath; }
int Application::targetFrameRate() { return A().targetFrameRate; }
void Application::set_targetFrameRate(int fps) { A().targetFrameRate = fps; }
bool Application::runInBackground() { return A().runInBackground; }
void Application::set_runInBackground(bool value) { A().runInBackground = value; }
bool Application::isFocused() { return A().focused; }
void Application::Quit() { Quit(0); }
// Only records the request and returns, so the caller's code goes on running. A second call
// replaces the exit code of the first.
void Application::Quit(int exitCode) {
    A().quitRequested = true;
    A().exitCode = exitCode;
}

int Screen::sleepTimeout() { return A().sleepTimeout; }
void Screen::set_sleepTimeout(int value) { A().sleepTimeout = value; }
int Screen::width() { return A().screenWidth; }
int Screen::height() { return A().screenHeight; }
float Screen::dpi() { return A().dpi; }
// With no area set, the whole screen is computed on each call and so follows SetSize: 1920 by 1080
// gives (0, 0, 1920, 1080). An area that was set stays as given when the size changes later.
Rect Screen::safeArea() {
    const auto& area = A().safeArea;
    if (!area) return {0, 0, static_cast<float>(width()), static_cast<float>(height())};
    return {(*area)[0], (*area)[1], (*area)[2], (*area)[3]};
}
// Checked before either write, so a refused size leaves the old width and height in place.
void Screen::SetSize(int width, int height) {
    if (width < 1 || height < 1) throw ArgumentException("a screen needs a positive size");
    A().screenWidth = width;
    A().screenHeight = height;
}
void Screen::SetDpi(float dpi) { A().dpi = dpi; }
// The array order x, y, width, height is the one safeArea reads back by index; change both
// together.
void Screen::SetSafeArea(const Rect& area) { A().safeArea = std::array<float, 4>{area.x, area.y, area.width, area.height}; }

} // namespace Engine
