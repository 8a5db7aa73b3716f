#pragma once
// Player preferences: small typed values by key, kept in a JSON file in the persistent-data
// directory. Written on Save (and when the runtime ends), by replacing the file whole.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace Engine {

class PlayerPrefs {
public:
    explicit PlayerPrefs(std::filesystem::path file);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    void Save();
    const std::filesystem::path& file() const { return m_file; }

    // The current runtime's preferences.
    static PlayerPrefs& Current();

private:
    using Value = std::variant<int, float, std::string>;
    void Load();
    std::filesystem::path m_file;
    std::map<std::string, Value, std::less<>> m_values;
    bool m_dirty = false;
};

} // namespace Engine
