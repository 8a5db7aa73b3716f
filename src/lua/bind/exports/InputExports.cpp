// Input as scripts see it: touches (tables with the fields of a touch), the mouse, keys by
// code or name, and the enumerations of phases and key codes.
#include "engine/input/Input.h"
#include "lua/bind/ClassBuilder.h"

using namespace Engine;

CORVANE_LUA_EXPORT_AS(Input, "Input", [](auto& r) {
    r.summary("Touches, the mouse and keys of the current frame.");
    // Input's functions are static, as the plain function pointer casts below show for GetKey, so
    // scripts read Input.touchCount on the class itself and never create an Input.
    r.property("touchCount", &Input::touchCount);
    // Touches come as plain tables, so a script that edits one changes its own table and not the
    // input state.
    r.property("touches", &Input::touches);
    r.property("touchSupported", &Input::touchSupported);
    // This and simulateTouchWithMouse are the only members of Input with a setter; the rest of the
    // state can be read but not written by scripts.
    r.property("multiTouchEnabled", &Input::multiTouchEnabled, &Input::set_multiTouchEnabled);
    r.property("simulateTouchWithMouse", &Input::simulateTouchWithMouse, &Input::set_simulateTouchWithMouse);
    r.property("mousePosition", &Input::mousePosition);
    r.property("mouseScrollDelta", &Input::mouseScrollDelta);
    r.property("mousePresent", &Input::mousePresent);
    r.property("anyKey", &Input::anyKey);
    r.property("anyKeyDown", &Input::anyKeyDown);
    r.property("inputString", &Input::inputString);
    // No wrapper adapts the argument, so it follows the host's numbering and not that of Lua
    // lists, which start at 1.
    r.method("GetTouch", &Input::GetTouch);
    r.method("GetMouseButton", &Input::GetMouseButton);
    r.method("GetMouseButtonDown", &Input::GetMouseButtonDown);
    r.method("GetMouseButtonUp", &Input::GetMouseButtonUp);
    // GetKey, GetKeyDown and GetKeyUp each exist for a KeyCode and for a key name. The casts are
    // needed to name one overload at a time, and both are registered under one Lua name, so the
    // kind of argument picks the form.
    r.method("GetKey", static_cast<bool (*)(KeyCode)>(&Input::GetKey));
    r.method("GetKey", static_cast<bool (*)(const std::string&)>(&Input::GetKey));
    r.method("GetKeyDown", static_cast<bool (*)(KeyCode)>(&Input::GetKeyDown));
    r.method("GetKeyDown", static_cast<bool (*)(const std::string&)>(&Input::GetKeyDown));
    r.method("GetKeyUp", static_cast<bool (*)(KeyCode)>(&Input::GetKeyUp));
    r.method("GetKeyUp", static_cast<bool (*)(const std::string&)>(&Input::GetKeyUp));
})

namespace {

// Initialising the constant registers the table, and nothing reads the bool itself. Scripts have
// to use the spelling given here, so it is Canceled with a single l.
[[maybe_unused]] const bool corvane_lua_touch_phase = Engine::Lua::ExportEnum<TouchPhase>(
    "TouchPhase", {{"Began", TouchPhase::Began},
                   {"Moved", TouchPhase::Moved},
                   {"Stationary", TouchPhase::Stationary},
                   {"Ended", TouchPhase::Ended},
                   {"Canceled", TouchPhase::Canceled}});

// Only the keys listed can be reached by name through this table; another KeyCode enumerator needs
// its own pair. Digits carry the Alpha prefix, and KeyCode.0 would not be valid Lua anyway. Shift,
// Control and Alt have separate left and right codes, so a test for either Shift key must ask for
// both LeftShift and RightShift. The mouse buttons Mouse0 to Mouse2 are key codes as well, beside
// the GetMouseButton functions. A string paired with the wrong enumerator would still compile and
// report another key.
[[maybe_unused]] const bool corvane_lua_key_code = Engine::Lua::ExportEnum<KeyCode>(
    "KeyCode", {{"None", KeyCode::None},           {"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab},
                {"Return", KeyCode::Return},       {"Escape", KeyCode::Escape},       {"Space", KeyCode::Space},
                {"Alpha0", KeyCode::Alpha0},       {"Alpha1", KeyCode::Alpha1},       {"Alpha2", KeyCode::Alpha2},
                {"Alpha3", KeyCode::Alpha3},       {"Alpha4", KeyCode::Alpha4},       {"Alpha5", KeyCode::Alpha5},
                {"Alpha6", KeyCode::Alpha6},       {"Alpha7", KeyCode::Alpha7},       {"Alpha8", KeyCode::Alpha8},
                {"Alpha9", KeyCode::Alpha9},       {"A", KeyCode::A},                 {"B", KeyCode::B},
                {"C", KeyCode::C},                 {"D", KeyCode::D},                 {"E", KeyCode::E},
                {"F", KeyCode::F},                 {"G", KeyCode::G},                 {"H", KeyCode::H},
                {"I", KeyCode::I},                 {"J", KeyCode::J},                 {"K", KeyCode::K},
                {"L", KeyCode::L},                 {"M", KeyCode::M},                 {"N", KeyCode::N},
                {"O", KeyCode::O},                 {"P", KeyCode::P},                 {"Q", KeyCode::Q},
                {"R", KeyCode::R},                 {"S", KeyCode::S},                 {"T", KeyCode::T},
                {"U", KeyCode::U},                 {"V", KeyCode::V},                 {"W", KeyCode::W},
                {"X", KeyCode::X},                 {"Y", KeyCode::Y},                 {"Z", KeyCode::Z},
                {"Delete", KeyCode::Delete},       {"UpArrow", KeyCode::UpArrow},     {"DownArrow", KeyCode::DownArrow},
                {"RightArrow", KeyCode::RightArrow}, {"LeftArrow", KeyCode::LeftArrow}, {"F1", KeyCode::F1},
                {"F2", KeyCode::F2},               {"F3", KeyCode::F3},               {"F4", KeyCode::F4},
                {"F5", KeyCode::F5},               {"F6", KeyCode::F6},               {"F7", KeyCode::F7},
                {"F8", KeyCode::F8},               {"F9", KeyCode::F9},               {"F10", KeyCode::F10},
                {"F11", KeyCode::F11},             {"F12", KeyCode::F12},             {"LeftShift", KeyCode::LeftShift},
                {"RightShift", KeyCode::RightShift}, {"LeftControl", KeyCode::LeftControl},
                {"RightControl", KeyCode::RightControl}, {"LeftAlt", KeyCode::LeftAlt},
                {"RightAlt", KeyCode::RightAlt},   {"Mouse0", KeyCode::Mouse0},       {"Mouse1", KeyCode::Mouse1},
                {"Mouse2", KeyCode::Mouse2},       {"BackQuote", KeyCode::BackQuote}});

}  // namespace
