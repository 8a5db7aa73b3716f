#pragma once
// Input files: one JSON object a line, each an event stamped with the frame it happens in.
//   {"frame": 30, "type": "touch-down", "id": 0, "x": 640, "y": 360}
//   {"frame": 31, "type": "touch-move", "id": 0, "x": 650, "y": 360}
//   {"frame": 32, "type": "touch-up", "id": 0, "x": 650, "y": 360}
//   {"frame": 40, "type": "mouse-down", "id": 0, "x": 10, "y": 20}   (id: the button)
//   {"frame": 50, "type": "key-down", "key": "space"}
//   {"frame": 51, "type": "text", "text": "hi"}
//   {"frame": 60, "type": "scroll", "dx": 0, "dy": -1}
// Types: touch-down, touch-move, touch-up, touch-cancel, mouse-down, mouse-move, mouse-up,
// key-down, key-up, text, scroll. Positions are screen pixels from the bottom left. Blank
// lines and lines starting with # are skipped.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace Engine {

// Throws FormatException naming the line for anything it cannot read.
std::vector<InputEvent> ParseInputEvents(std::string_view text);
std::vector<InputEvent> ReadInputFile(const std::filesystem::path& path);
std::string InputEventToJson(const InputEvent& e);

// Queues every event of a file for its frame.
void QueueInputEvents(const std::vector<InputEvent>& events);

// Appends every event that takes effect to a file, one line each, while it lives.
class InputRecorder {
public:
    // Throws IOException when the file cannot be written.
    explicit InputRecorder(const std::filesystem::path& path);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    std::int64_t eventsWritten() const { return m_count; }

private:
    static void Record(const InputEvent& e, void* self);
    std::ofstream m_out;
    std::int64_t m_count = 0;
};

}  // namespace Engine
