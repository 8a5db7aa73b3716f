/*
 * Converts input events to and from JSON lines and moves them between files and Input. On the way
 * in, ReadInputFile loads the whole file, ParseInputEvents turns it into a vector, and
 * QueueInputEvents hands that to Input. On the way out, InputRecorder registers a callback with
 * Input for as long as it lives and writes each event it is given as one line. Both directions use
 * the same table of type names, so a recorded line can be parsed again.
 */
#include "engine/input/InputReplay.h"

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"

namespace Engine {

namespace {

using Kind = InputEvent::Kind;

// Searched by name when parsing and by kind when writing. A new Kind needs a row: without one its
// line is written with no "type", which the parser refuses.
const std::pair<const char*, Kind> kTypes[] = {
    {"touch-down", Kind::TouchDown}, {"touch-move", Kind::TouchMove}, {"touch-up", Kind::TouchUp},
    {"touch-cancel", Kind::TouchCancel}, {"mouse-down", Kind::MouseDown}, {"mouse-move", Kind::MouseMove},
    {"mouse-up", Kind::MouseUp}, {"key-down", Kind::KeyDown}, {"key-up", Kind::KeyUp}, {"text", Kind::Text},
    {"scroll", Kind::Scroll},
};

// A missing member gives the fallback, but one that is present with another type, null included,
// throws.
float Number(const nlohmann::json& j, const char* name, float fallback = 0) {
    auto it = j.find(name);
    if (it == j.end()) return fallback;
    if (!it->is_number() || !std::isfinite(it->get<double>())) throw FormatException(std::string("\"") + name + "\" is not a number");
    return it->get<float>();
}

}  // namespace

// All or nothing: the first bad line throws, and the events before it are lost with the vector.
std::vector<InputEvent> ParseInputEvents(std::string_view text) {
    std::vector<InputEvent> events;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the file, from 1.
        ++number;
        // getline leaves the '\r' of a CRLF ending in place; treating it as blank lets empty lines
        // of such files be skipped.
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        try {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (!j.is_object()) throw FormatException("not an object");
            InputEvent e;
            // Required, because 0 in InputEvent means "the next frame" and a file must name a
            // fixed one. 30.0 is refused too, as JSON holds it as a float.
            const auto frame = j.find("frame");
            if (frame == j.end() || !frame->is_number_integer() || frame->get<std::int64_t>() < 1)
                throw FormatException("\"frame\" must be a whole number from 1");
            e.frame = frame->get<std::int64_t>();
            const auto type = j.find("type");
            if (type == j.end() || !type->is_string()) throw FormatException("no \"type\"");
            bool known = false;
            for (const auto& [name, kind] : kTypes)
                if (*type == name) {
                    e.kind = kind;
                    known = true;
                }
            if (!known) throw FormatException("unknown type \"" + type->get<std::string>() + "\"");
            // Read for every type: absent members stay 0, while a malformed "x" is refused even on
            // a key line. The cast drops a fraction, so 1.5 becomes 1.
            e.id = static_cast<int>(Number(j, "id"));
            e.position = {Number(j, "x"), Number(j, "y")};
            e.scroll = {Number(j, "dx"), Number(j, "dy")};
            if (e.kind == Kind::KeyDown || e.kind == Kind::KeyUp) {
                const auto key = j.find("key");
                if (key == j.end() || !key->is_string()) throw FormatException("no \"key\"");
                const auto code = ParseKeyName(key->get<std::string>());
                if (!code) throw FormatException("unknown key \"" + key->get<std::string>() + "\"");
                e.key = *code;
            }
            if (e.kind == Kind::Text) {
                const auto t = j.find("text");
                if (t == j.end() || !t->is_string()) throw FormatException("no \"text\"");
                e.text = t->get<std::string>();
            }
            // Moves are checked as well; a line without "id" has 0 and passes.
            if ((e.kind == Kind::MouseDown || e.kind == Kind::MouseUp || e.kind == Kind::MouseMove) &&
                (e.id < 0 || e.id > 2))
                throw FormatException("a mouse button is 0, 1 or 2");
            events.push_back(std::move(e));
        } catch (const nlohmann::json::exception& ex) {
            // Library errors are rethrown as FormatException, so callers have one type to catch
            // for a bad line.
            throw FormatException("input line " + std::to_string(number) + ": " + ex.what());
        } catch (const FormatException& ex) {
            throw FormatException("input line " + std::to_string(number) + ": " + ex.what());
        }
    }
    return events;
}

std::vector<InputEvent> ReadInputFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IOException("cannot read " + path.string());
    std::ostringstream text;
    // An empty file inserts nothing and sets the fail bit of text only; str() is then empty and no
    // events result.
    text << in.rdbuf();
    return ParseInputEvents(text.str());
}

std::string InputEventToJson(const InputEvent& e) {
    nlohmann::json j;
    j["frame"] = e.frame;
    for (const auto& [name, kind] : kTypes)
        if (kind == e.kind) j["type"] = name;
    // Writes just the members the kind uses; touches and mouse events share the default branch.
    switch (e.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: j["key"] = KeyName(e.key); break;
        case Kind::Text: j["text"] = e.text; break;
        case Kind::Scroll:
            j["dx"] = e.scroll.x;
            j["dy"] = e.scroll.y;
            break;
        default:
            j["id"] = e.id;
            j["x"] = e.position.x;
            j["y"] = e.position.y;
    }
    // Without an indent, dump() stays on one line and escapes line breaks inside text, which keeps
    // one event to a line. It throws on text that is not valid UTF-8.
    return j.dump();
}

void QueueInputEvents(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) Input::Queue(e);
}

InputRecorder::InputRecorder(const std::filesystem::path& path) : m_out(path, std::ios::binary | std::ios::trunc) {
    if (!m_out) throw IOException("cannot write " + path.string());
    m_out << "# corvane input: one event a line, stamped with its frame\n";
    // Registered last, so a failed open throws before Input holds a pointer to this object.
    Input::set_recorder(&InputRecorder::Record, this);
}

// Runs before m_out is destroyed, so the callback is withdrawn while the stream still exists.
InputRecorder::~InputRecorder() { Input::set_recorder(nullptr, nullptr); }

// Static because set_recorder takes a plain function pointer; self is the pointer the constructor
// registered.
void InputRecorder::Record(const InputEvent& e, void* self) {
    auto* r = static_cast<InputRecorder*>(self);
    r->m_out << InputEventToJson(e) << '\n';
    // Flushed for each event, so the lines so far survive if the process dies later.
    r->m_out.flush();
    ++r->m_count;
}

}  // namespace Engine
