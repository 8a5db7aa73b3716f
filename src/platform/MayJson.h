#pragma once
// One request to the native bridge: the name of the static method to call and its one
// optional text argument, read from the JSON text the scripts send.
#include <optional>
#include <string>

namespace SDKS {

struct MayJson {
    std::string type;                 // the native static method
    std::optional<std::string> data;  // its argument; absent: the method takes none

    // Reads a JSON object; other members are ignored, and "type" or "data" holding something
    // other than a string reads as absent. Text that is not a JSON object throws
    // Engine::FormatException.
    static MayJson FromJson(const std::string& text);
};

} // namespace SDKS
