/*
 * Turns queued input events into per-frame state that the static Input queries read. Queue only
 * stores an event; Update drops the previous frame's one-frame state, applies the events that are
 * due and leaves the rest for later frames, so queries give the same answer until the next Update.
 * Mouse events can also drive a simulated finger, which shares the touch list with real ones. All
 * of it lives in one state object tied to the current runtime's id.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {

// A touch plus the bookkeeping the public Touch does not carry. Real and simulated fingers may use
// the same id, so a finger is identified by id and the simulated flag together.
struct Finger {
    Touch touch;
    double lastChange = 0;
    bool simulated = false;      // the mouse acting as a finger
    bool endPending = false;     // lifted in the frame it began: ends in the next one
    TouchPhase pendingPhase = TouchPhase::Ended;
};

// buttons and keys hold what is down now; pressed, released, keysDown, keysUp, text and scroll
// describe a single frame and are cleared at the start of each Update.
struct State {
    std::uint64_t runtime = 0;
    std::vector<InputEvent> queue;
    std::vector<Finger> fingers;
    bool multiTouch = true;
    bool simulate = true;
    Vector2 mouse;
    bool buttons[3] = {};
    bool pressed[3] = {};
    bool released[3] = {};
    Vector2 scroll;
    std::set<int> keys, keysDown, keysUp;
    std::string text;
    void (*record)(const InputEvent&, void*) = nullptr;
    void* recordContext = nullptr;
};

// Input belongs to the current runtime: a new runtime starts with none.
State& S() {
    static State state;
    const Runtime* rt = Runtime::TryCurrent();
    const std::uint64_t id = rt ? rt->id() : 0;
    if (state.runtime != id) {
        // The recorder is carried across the reset, so it keeps receiving events under a new
        // runtime. Everything else returns to its defaults, including queued events and the
        // multi-touch and simulation switches.
        auto record = state.record;
        auto context = state.recordContext;
        state = State();
        state.runtime = id;
        state.record = record;
        state.recordContext = context;
    }
    return state;
}

// Finds only fingers that are still down. One that has ended, was canceled or is waiting to end is
// skipped, so a new press with the same id in that frame becomes a separate finger.
Finger* FindFinger(State& s, int id, bool simulated) {
    for (Finger& f : s.fingers)
        if (f.touch.fingerId == id && f.simulated == simulated && !f.endPending &&
            f.touch.phase != TouchPhase::Ended && f.touch.phase != TouchPhase::Canceled)
            return &f;
    return nullptr;
}

bool RealFingers(const State& s) {
    return std::any_of(s.fingers.begin(), s.fingers.end(), [](const Finger& f) { return !f.simulated; });
}

void Down(State& s, int id, Vector2 at, double now, bool simulated) {
    // A repeated down for a finger that is already down updates its position instead of adding a
    // second entry.
    if (Finger* f = FindFinger(s, id, simulated)) {
        f->touch.deltaPosition = f->touch.deltaPosition + (at - f->touch.position);
        f->touch.position = at;
        return;
    }
    // With multi-touch off, any finger still listed blocks a new one, including one that ended in
    // this frame, since it is removed only by the next Update.
    if (!s.multiTouch && !s.fingers.empty()) return;
    Finger f;
    f.touch.fingerId = id;
    f.touch.position = f.touch.rawPosition = at;
    f.touch.phase = TouchPhase::Began;
    f.lastChange = now;
    f.simulated = simulated;
    s.fingers.push_back(f);
}

// Deltas add up over a frame: moves from x = 0 to 5 and then to 8 leave a delta of 8. A move for
// an unknown finger or to the same position changes nothing, so the phase stays as it was.
void Move(State& s, int id, Vector2 at, double now, bool simulated) {
    Finger* f = FindFinger(s, id, simulated);
    if (!f || at == f->touch.position) return;
    f->touch.deltaPosition = f->touch.deltaPosition + (at - f->touch.position);
    f->touch.position = at;
    // A finger that began in this frame keeps Began, otherwise callers polling once per frame
    // would miss the start of the touch.
    if (f->touch.phase != TouchPhase::Began) f->touch.phase = TouchPhase::Moved;
    f->touch.deltaTime = static_cast<float>(now - f->lastChange);
    f->lastChange = now;
}

void Up(State& s, int id, Vector2 at, double now, bool simulated, TouchPhase end) {
    Finger* f = FindFinger(s, id, simulated);
    if (!f) return;
    if (at != f->touch.position) {
        f->touch.deltaPosition = f->touch.deltaPosition + (at - f->touch.position);
        f->touch.position = at;
    }
    f->touch.deltaTime = static_cast<float>(now - f->lastChange);
    f->lastChange = now;
    // A tap that starts and ends within one frame must still show both phases. Pressed and lifted
    // in frame 10, it reads Began in 10, Ended in 11, and is gone in 12.
    if (f->touch.phase == TouchPhase::Began) {
        f->endPending = true;
        f->pendingPhase = end;
    } else {
        f->touch.phase = end;
    }
}

void Apply(State& s, const InputEvent& e, double now) {
    // The id doubles as button number for mouse events, and out-of-range values go to the nearest
    // valid index, so 5 acts as button 2. Touch events use the unclamped id.
    const int b = std::clamp(e.id, 0, 2);
    switch (e.kind) {
        case InputEvent::Kind::TouchDown: Down(s, e.id, e.position, now, false); break;
        case InputEvent::Kind::TouchMove: Move(s, e.id, e.position, now, false); break;
        case InputEvent::Kind::TouchUp: Up(s, e.id, e.position, now, false, TouchPhase::Ended); break;
        case InputEvent::Kind::TouchCancel: Up(s, e.id, e.position, now, false, TouchPhase::Canceled); break;
        case InputEvent::Kind::MouseDown:
            s.mouse = e.position;
            // Edges are set only on a real change, so a repeated down does not count as a new
            // press. A click within one frame leaves pressed and released both true while the
            // button itself reads up.
            if (!s.buttons[b]) s.pressed[b] = true;
            s.buttons[b] = true;
            // Only button 0 acts as a finger, and only while no real finger is listed, so a device
            // that reports both touch and mouse events does not start a second touch for one
            // already present.
            if (b == 0 && s.simulate && !RealFingers(s)) Down(s, 0, e.position, now, true);
            break;
        case InputEvent::Kind::MouseMove:
            s.mouse = e.position;
            // Has no effect unless a simulated finger is down, because Move looks it up first.
            Move(s, 0, e.position, now, true);
            break;
        case InputEvent::Kind::MouseUp:
            s.mouse = e.position;
            if (s.buttons[b]) s.released[b] = true;
            s.buttons[b] = false;
            // Does not ask whether simulation is still on, so a finger started before it was
            // switched off still ends.
            if (b == 0) Up(s, 0, e.position, now, true, TouchPhase::Ended);
            break;
        case InputEvent::Kind::KeyDown:
            // The insert succeeds only for a key that was up, which keeps auto-repeated key events
            // out of keysDown.
            if (s.keys.insert(static_cast<int>(e.key)).second) s.keysDown.insert(static_cast<int>(e.key));
            break;
        case InputEvent::Kind::KeyUp:
            if (s.keys.erase(static_cast<int>(e.key))) s.keysUp.insert(static_cast<int>(e.key));
            break;
        case InputEvent::Kind::Text: s.text += e.text; break;
        case InputEvent::Kind::Scroll: s.scroll = s.scroll + e.scroll; break;
    }
}

}  // namespace

void Input::Queue(const InputEvent& e) { S().queue.push_back(e); }

// The order is essential: expire old touches, reset one-frame state, then apply events. Clearing
// after applying would wipe the edges this frame is meant to report.
void Input::Update(std::int64_t frame, double now) {
    State& s = S();
    // What ended last frame is gone; what stays is stationary until it moves.
    std::erase_if(s.fingers, [](const Finger& f) {
        return f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled;
    });
    for (Finger& f : s.fingers) {
        f.touch.deltaPosition = {};
        // The delayed end from Up takes effect here, one frame after the touch began.
        if (f.endPending) {
            f.touch.phase = f.pendingPhase;
            f.endPending = false;
        } else {
            f.touch.phase = TouchPhase::Stationary;
        }
    }
    std::fill(std::begin(s.pressed), std::end(s.pressed), false);
    std::fill(std::begin(s.released), std::end(s.released), false);
    s.keysDown.clear();
    s.keysUp.clear();
    s.text.clear();
    s.scroll = {};

    std::vector<InputEvent> later;
    std::vector<InputEvent> now_;
    // Events for later frames stay queued in order; those for this frame or an earlier one are
    // applied now. The queue is replaced before the loop, so an event queued by the recorder waits
    // for the next Update.
    for (InputEvent& e : s.queue) (e.frame > frame ? later : now_).push_back(std::move(e));
    s.queue = std::move(later);
    for (InputEvent& e : now_) {
        // Stamped with the frame in which it is applied, so the recorder sees that frame even for
        // an event that was due earlier.
        e.frame = frame;
        Apply(s, e, now);
        if (s.record) s.record(e, s.recordContext);
    }
    // For a resting finger deltaTime is the time since its last change, so it grows until the
    // finger moves or lifts.
    for (Finger& f : s.fingers)
        if (f.touch.phase == TouchPhase::Stationary) f.touch.deltaTime = static_cast<float>(now - f.lastChange);
}

void Input::set_recorder(void (*record)(const InputEvent&, void*), void* context) {
    State& s = S();
    s.record = record;
    s.recordContext = context;
}

// Includes touches that ended or were canceled in this frame, so callers can still read their
// final phase.
int Input::touchCount() { return static_cast<int>(S().fingers.size()); }

Touch Input::GetTouch(int index) {
    State& s = S();
    if (index < 0 || index >= static_cast<int>(s.fingers.size())) throw IndexOutOfRangeException();
    return s.fingers[static_cast<std::size_t>(index)].touch;
}

std::vector<Touch> Input::touches() {
    std::vector<Touch> out;
    for (const Finger& f : S().fingers) out.push_back(f.touch);
    return out;
}

bool Input::multiTouchEnabled() { return S().multiTouch; }
void Input::set_multiTouchEnabled(bool value) { S().multiTouch = value; }
bool Input::simulateTouchWithMouse() { return S().simulate; }
void Input::set_simulateTouchWithMouse(bool value) { S().simulate = value; }

Vector3 Input::mousePosition() { return Vector3(S().mouse); }
Vector2 Input::mouseScrollDelta() { return S().scroll; }

namespace {
// Guards the three-element button arrays: the public mouse queries throw for a bad index, unlike
// queued events, whose index is clamped.
int Button(int b) {
    if (b < 0 || b > 2) throw ArgumentException("Invalid mouse button index.");
    return b;
}
KeyCode Named(const std::string& name) {
    auto key = ParseKeyName(name);
    if (!key) throw ArgumentException("Input Key named: " + name + " is unknown");
    return *key;
}
}  // namespace

bool Input::GetMouseButton(int b) { return S().buttons[Button(b)]; }
bool Input::GetMouseButtonDown(int b) { return S().pressed[Button(b)]; }
bool Input::GetMouseButtonUp(int b) { return S().released[Button(b)]; }

bool Input::GetKey(KeyCode k) {
    const int code = static_cast<int>(k);
    // Mouse buttons are also key codes but are kept in the button arrays, not in the key sets. The
    // subtraction relies on Mouse0 to Mouse2 being consecutive.
    if (code >= static_cast<int>(KeyCode::Mouse0) && code <= static_cast<int>(KeyCode::Mouse2))
        return GetMouseButton(code - static_cast<int>(KeyCode::Mouse0));
    return S().keys.contains(code);
}
bool Input::GetKeyDown(KeyCode k) {
    const int code = static_cast<int>(k);
    if (code >= static_cast<int>(KeyCode::Mouse0) && code <= static_cast<int>(KeyCode::Mouse2))
        return GetMouseButtonDown(code - static_cast<int>(KeyCode::Mouse0));
    return S().keysDown.contains(code);
}
bool Input::GetKeyUp(KeyCode k) {
    const int code = static_cast<int>(k);
    if (code >= static_cast<int>(KeyCode::Mouse0) && code <= static_cast<int>(KeyCode::Mouse2))
        return GetMouseButtonUp(code - static_cast<int>(KeyCode::Mouse0));
    return S().keysUp.contains(code);
}
bool Input::GetKey(const std::string& name) { return GetKey(Named(name)); }
bool Input::GetKeyDown(const std::string& name) { return GetKeyDown(Named(name)); }
bool Input::GetKeyUp(const std::string& name) { return GetKeyUp(Named(name)); }

bool Input::anyKey() {
    State& s = S();
    return !s.keys.empty() || s.buttons[0] || s.buttons[1] || s.buttons[2];
}
bool Input::anyKeyDown() {
    State& s = S();
    return !s.keysDown.empty() || s.pressed[0] || s.pressed[1] || s.pressed[2];
}
std::string Input::inputString() { return S().text; }

namespace {
// Order matters for KeyName, which takes the first match: Return has two names and is reported as
// "return", while ParseKeyName accepts "enter" as well.
const std::vector<std::pair<const char*, KeyCode>>& Names() {
    static const std::vector<std::pair<const char*, KeyCode>> names = [] {
        std::vector<std::pair<const char*, KeyCode>> n{
            {"backspace", KeyCode::Backspace}, {"tab", KeyCode::Tab},         {"return", KeyCode::Return},
            {"enter", KeyCode::Return},        {"escape", KeyCode::Escape},   {"space", KeyCode::Space},
            {"delete", KeyCode::Delete},       {"up", KeyCode::UpArrow},      {"down", KeyCode::DownArrow},
            {"right", KeyCode::RightArrow},    {"left", KeyCode::LeftArrow},  {"left shift", KeyCode::LeftShift},
            {"right shift", KeyCode::RightShift}, {"left ctrl", KeyCode::LeftControl},
            {"right ctrl", KeyCode::RightControl}, {"left alt", KeyCode::LeftAlt}, {"right alt", KeyCode::RightAlt},
            {"`", KeyCode::BackQuote},         {"mouse 0", KeyCode::Mouse0},  {"mouse 1", KeyCode::Mouse1},
            {"mouse 2", KeyCode::Mouse2},
        };
        return n;
    }();
    return names;
}
}  // namespace

std::optional<KeyCode> ParseKeyName(std::string_view name) {
    const std::string lower = Ascii::ToLower(name);
    // The cast relies on letter and digit key codes being equal to their lowercase ASCII
    // characters. A lone "f" is settled here, before the function key test.
    if (lower.size() == 1 && ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9')))
        return static_cast<KeyCode>(lower[0]);
    if (lower.size() >= 2 && lower[0] == 'f') {
        const int n = std::atoi(lower.c_str() + 1);
        // Converting back and comparing rejects what atoi tolerates: "f01" and "f1x" both parse as
        // 1 but do not equal "1". "f5" gives F1 + 4, which needs F1 to F12 to be consecutive.
        if (n >= 1 && n <= 12 && std::to_string(n) == lower.substr(1))
            return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + n - 1);
    }
    for (const auto& [n, k] : Names())
        if (lower == n) return k;
    return std::nullopt;
}

// The reverse of ParseKeyName, testing the same groups; a key without a name gives an empty
// string.
std::string KeyName(KeyCode key) {
    const int code = static_cast<int>(key);
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    if (code >= static_cast<int>(KeyCode::F1) && code <= static_cast<int>(KeyCode::F12))
        return "f" + std::to_string(code - static_cast<int>(KeyCode::F1) + 1);
    for (const auto& [n, k] : Names())
        if (k == key) return n;
    return "";
}

}  // namespace Engine
