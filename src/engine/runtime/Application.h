#pragma once
// The application as the host sees it: platform identity, base directories and the
// settings the boot sequence applies (frame rate, background running, screen sleep).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/Rect.h"

namespace Engine {

enum class RuntimePlatform {
    OSXEditor,
    OSXPlayer,
    WindowsPlayer,
    WindowsEditor,
    IPhonePlayer,
    Android,
    LinuxPlayer,
    LinuxEditor,
    WebGLPlayer,  // stands for any platform the framework has no rules for
};

const char* RuntimePlatformName(RuntimePlatform platform);
// Accepts the enumerator names and the short forms used on the command line
// (android, ios, linux, osx, windows, osx-editor, windows-editor, linux-editor, other).
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view text);

struct ApplicationState {
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string dataPath;             // D: the package
    std::string streamingAssetsPath;  // S: read-only content inside the package
    std::string persistentDataPath;   // P: the user's writable directory
    int targetFrameRate = -1;         // -1: the platform default
    bool runInBackground = false;
    bool focused = true;
    bool paused = false;
    int sleepTimeout = -2;            // Screen::SystemSetting
    bool quitRequested = false;
    int exitCode = 0;                 // what the process returns once the run has ended
    int screenWidth = 1280;           // the frame's size in pixels (a window's or an emulated device's)
    int screenHeight = 720;
    float dpi = 96.0f;
    std::optional<std::array<float, 4>> safeArea;  // x, y, width, height; the whole screen when unset
};

class Application {
public:
    static RuntimePlatform platform();
    // Emulation and tests: every platform row can be selected.
    static void set_platform(RuntimePlatform platform);
    static bool isEditor();
    static bool isMobilePlatform();
    // True while a runtime is current (the game is running).
    static bool isPlaying();

    static std::string dataPath();
    static std::string streamingAssetsPath();
    static std::string persistentDataPath();

    static int targetFrameRate();
    static void set_targetFrameRate(int fps);
    static bool runInBackground();
    static void set_runInBackground(bool value);
    static bool isFocused();
    // Ends the run after the current frame; the player's process then exits with `exitCode`
    // (0 for the form without it). A later call in the same frame replaces the code.
    static void Quit();
    static void Quit(int exitCode);
};

class Screen {
public:
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
    static int sleepTimeout();
    static void set_sleepTimeout(int value);
    static int width();
    static int height();
    static float dpi();
    // The part of the screen no notch or rounded corner covers, in pixels from the bottom left.
    static Rect safeArea();
    // Set by the player (the window or the emulated device); sizes below 1 throw ArgumentException.
    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
    static void SetSafeArea(const Rect& area);
};

} // namespace Engine
