#pragma once
// Reads one entry of a zip archive (the Android package's streaming assets) into memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class ZipEntryReader {
public:
    // The entry's bytes; nothing when the archive or the entry is missing or unreadable.
    // `maxSize` guards against entries that claim more than the caller accepts.
    static std::optional<std::string> Read(const std::filesystem::path& archive, std::string_view entry,
                                           std::uint64_t maxSize = UINT64_MAX);
};

} // namespace Engine
