#pragma once
// The read-only bytes of a file held in memory: a memory map for large files (pages are read
// only when touched), a plain copy for small ones or for bytes that came from elsewhere.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

class FileBytes {
public:
    // Files at least this large are mapped rather than copied.
    static constexpr std::size_t kMapThreshold = 1u << 20;

    // Null when the file is missing, not a regular file or unreadable.
    static std::shared_ptr<const FileBytes> Open(const std::filesystem::path& path);
    static std::shared_ptr<const FileBytes> FromString(std::string bytes);

    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view view() const { return m_view; }
    std::size_t size() const { return m_view.size(); }
    bool mapped() const { return m_map != nullptr; }

private:
    FileBytes() = default;
    std::string m_copy;
    void* m_map = nullptr;
    std::size_t m_mapSize = 0;
    std::string_view m_view;
};

} // namespace Engine
