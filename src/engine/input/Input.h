#pragma once
// Input as data: touches (finger id, phase, position, movement since the last frame, time
// since the last change), the mouse, keys and typed text. Events are queued between frames
// (by the window, a replay file or a test) and take effect together in the frame's input
// phase, so a stepped run fed the same events sees the same input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace Engine {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    using IsDescribedStruct = void;
    int fingerId = 0;
    Vector2 position;        // screen pixels from the bottom left
    Vector2 rawPosition;     // where it began
    Vector2 deltaPosition;   // since the last frame
    float deltaTime = 0;     // seconds since its last change
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;

    template <class R>
    static void Describe(R& r) {
        r.field("fingerId", &Touch::fingerId);
        r.field("position", &Touch::position);
        r.field("rawPosition", &Touch::rawPosition);
        r.field("deltaPosition", &Touch::deltaPosition);
        r.field("deltaTime", &Touch::deltaTime);
        r.field("tapCount", &Touch::tapCount);
        r.field("phase", &Touch::phase);
    }
};

// Key numbers as games know them (letters and digits are their ASCII codes).
enum class KeyCode : int {
    None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306, RightAlt = 307, LeftAlt = 308,
    Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
    BackQuote = 96,
};

// "space", "a", "f1", "escape", "up" ... (the names replay files use); nothing when unknown.
std::optional<KeyCode> ParseKeyName(std::string_view name);
std::string KeyName(KeyCode key);

// One thing a person did, stamped with the frame it belongs to.
struct InputEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, TouchCancel, MouseDown, MouseMove, MouseUp, KeyDown, KeyUp, Text,
                      Scroll };
    Kind kind = Kind::TouchDown;
    std::int64_t frame = 0;  // 0: the next frame
    int id = 0;              // finger id, or mouse button 0..2
    Vector2 position;        // screen pixels from the bottom left
    KeyCode key = KeyCode::None;
    std::string text;
    Vector2 scroll;
};

class Input {
public:
    static int touchCount();
    // Throws IndexOutOfRangeException outside 0..touchCount-1.
    static Touch GetTouch(int index);
    static std::vector<Touch> touches();
    static bool touchSupported() { return true; }
    static bool multiTouchEnabled();
    static void set_multiTouchEnabled(bool value);
    // The mouse's left button also acts as finger 0 while no finger touches (default on), so
    // touch screens can be played with a mouse.
    static bool simulateTouchWithMouse();
    static void set_simulateTouchWithMouse(bool value);

    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static bool mousePresent() { return true; }
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // By name ("space", "a"); ArgumentException for an unknown name.
    static bool GetKey(const std::string& name);
    static bool GetKeyDown(const std::string& name);
    static bool GetKeyUp(const std::string& name);
    static bool anyKey();
    static bool anyKeyDown();
    // Text typed during this frame.
    static std::string inputString();

    // Queues an event for the frame it names (or the next one). Main thread.
    static void Queue(const InputEvent& e);
    // The input phase: applies the events of this frame. The runtime calls it.
    static void Update(std::int64_t frame, double now);
    // Every event applied so far, in order (what --record-input writes).
    static void set_recorder(void (*record)(const InputEvent&, void*), void* context);
};

}  // namespace Engine
