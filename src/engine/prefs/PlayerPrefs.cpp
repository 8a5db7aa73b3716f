/*
 * Holds preferences in memory and moves them to and from a JSON file. The constructor loads the
 * file once; after that the getters and setters work in memory, and changes reach the disk when
 * Save runs. A dirty flag, set by each change and cleared after a successful save, decides whether
 * Save has work to do. Every value is stored beside its type name, so an int and a float stay
 * distinct across runs.
 */
#include "engine/prefs/PlayerPrefs.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log/Debug.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

PlayerPrefs::PlayerPrefs(std::filesystem::path file) : m_file(std::move(file)) { Load(); }

PlayerPrefs& PlayerPrefs::Current() { return Runtime::Current().prefs(); }

void PlayerPrefs::Load() {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) return;
    std::ostringstream ss;
    ss << in.rdbuf();
    // With exceptions turned off, malformed text comes back as a discarded value, which the test
    // below catches along with a root that is not an object.
    auto j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Debug::LogWarning("player preferences in '" + m_file.string() + "' are damaged and were ignored");
        return;
    }
    for (auto& [key, v] : j.items()) {
        if (!v.is_object()) continue;
        std::string type = v.value("type", std::string());
        // On a missing key operator[] adds a null, which passes none of the type tests below, so
        // the entry is skipped.
        const auto& value = v["value"];
        if (type == "int" && value.is_number_integer())
            m_values[key] = value.get<int>();
        else if (type == "float" && value.is_number())
            m_values[key] = value.get<float>();
        else if (type == "string" && value.is_string())
            m_values[key] = value.get<std::string>();
    }
}

bool PlayerPrefs::HasKey(std::string_view key) const { return m_values.find(key) != m_values.end(); }

void PlayerPrefs::DeleteKey(std::string_view key) {
    if (auto it = m_values.find(key); it != m_values.end()) {
        m_values.erase(it);
        m_dirty = true;
    }
}

void PlayerPrefs::DeleteAll() {
    m_values.clear();
    m_dirty = true;
}

// Does not convert between types: after SetFloat("a", 2.5f), GetInt("a", 7) returns 7, as if the
// key were absent.
int PlayerPrefs::GetInt(std::string_view key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return defaultValue;
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return defaultValue;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return defaultValue;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::string(defaultValue);
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(defaultValue);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    m_values[std::string(key)] = value;
    m_dirty = true;
}
void PlayerPrefs::SetFloat(std::string_view key, float value) {
    m_values[std::string(key)] = value;
    m_dirty = true;
}
void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    m_values[std::string(key)] = std::string(value);
    m_dirty = true;
}

void PlayerPrefs::Save() {
    if (!m_dirty) return;
    // Starts as an object so that an empty map is written as {} and not as null, which Load would
    // report as damaged.
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, v] : m_values) {
        nlohmann::json e;
        if (auto* i = std::get_if<int>(&v)) {
            e["type"] = "int";
            e["value"] = *i;
        } else if (auto* f = std::get_if<float>(&v)) {
            e["type"] = "float";
            e["value"] = *f;
        } else {
            e["type"] = "string";
            e["value"] = std::get<std::string>(v);
        }
        j[key] = std::move(e);
    }
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    // The text goes to a neighbouring file first, so a failed write leaves the previous
    // preferences intact.
    std::filesystem::path tmp = m_file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump(1);
        out.flush();
        // Leaving early keeps m_dirty set, so a later Save tries again.
        if (!out) {
            Debug::LogError("player preferences could not be written to '" + tmp.string() + "'");
            return;
        }
    }
    std::filesystem::rename(tmp, m_file, ec);
    if (ec) {
        Debug::LogError("player preferences could not be saved: " + ec.message());
        return;
    }
    m_dirty = false;
}

} // namespace Engine
