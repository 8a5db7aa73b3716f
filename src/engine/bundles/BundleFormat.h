#pragma once
// The asset bundle container: one file, a header and an index of named, typed assets followed
// by their payloads. All numbers are little-endian.
//
//   magic        8 bytes  "CVBUNDLE"
//   version      u32      1
//   assetCount   u32
//   indexSize    u64      bytes of the index that follows
//   index        assetCount entries:
//     nameLength u16, name (UTF-8)      the asset's name, unique in the bundle ignoring case
//     typeLength u16, type (UTF-8)      the described type that loads it ("TextAsset", ...)
//     compression u8                    0 stored, 1 zlib (deflate stream)
//     offset     u64                    from the start of the file
//     storedSize u64                    bytes in the file
//     size       u64                    bytes once decompressed
//   payloads     at their offsets; the writer aligns each to 16 bytes and fills with zeros
//
// Payloads by type: a TextAsset is its bytes; an AssetBundleManifest and data assets of
// described types are JSON documents ({"type": ..., "fields": ...}). The writer's output is
// deterministic: the same assets in the same order give the same bytes, so a bundle's MD5
// (its file name) changes only when its content does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

struct BundleAssetEntry {
    std::string name;
    std::string type;
    std::uint8_t compression = 0;
    std::uint64_t offset = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t size = 0;
};

struct BundleIndex {
    std::vector<BundleAssetEntry> assets;
    // The entry whose name equals `name`, ignoring ASCII case; null when none.
    const BundleAssetEntry* Find(std::string_view name) const;
};

// Builds a bundle file in memory.
class BundleWriter {
public:
    enum class Compression : std::uint8_t { Stored = 0, Zlib = 1 };

    // Throws ArgumentException when an asset of that name (ignoring case) is already added.
    void Add(std::string name, std::string type, std::string payload, Compression compression = Compression::Stored);
    // The file's bytes.
    std::string Finish() const;

private:
    struct Pending {
        std::string name, type, payload;
        Compression compression;
    };
    std::vector<Pending> m_assets;
};

// Parses the header and index of a bundle file's first bytes; nothing when they are not a
// valid bundle (wrong magic, version, truncated or inconsistent index, payload past the end).
std::optional<BundleIndex> ReadBundleIndex(std::string_view bytes);

} // namespace Engine
