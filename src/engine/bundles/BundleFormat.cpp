/*
 * Builds bundle files in memory and parses their index back. The writer checks and collects
 * assets, then lays out header, index and aligned payloads in one pass over precomputed offsets.
 * The reader walks the same fields in the same order through a bounds-checked cursor and gives up
 * on the first inconsistency, so a change to the layout has to be made on both sides. Payload
 * bytes are not inflated here; the index only says where they lie.
 */
#include "engine/bundles/BundleFormat.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "engine/base/Exceptions.h"
#include "engine/bundles/BundleText.h"

namespace Engine {

namespace {

constexpr char kMagic[8] = {'C', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 8 + 4 + 4 + 8;
// The fixed part of an index entry: two lengths, the compression byte and three u64.
constexpr std::size_t kEntryFixedSize = 2 + 2 + 1 + 8 + 8 + 8;
constexpr std::uint64_t kPayloadAlignment = 16;
// Deflate cannot expand data by more than about 1032:1; a larger claim is a damaged index.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Bytes are taken by shifting, low byte first, so the output does not depend on the host's byte
// order: 0x1234 is written as 34 12.
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Rounds up to the next multiple of 16 and leaves exact multiples alone: 55 becomes 64, 64 stays
// 64.
std::uint64_t AlignUp(std::uint64_t v) { return (v + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment; }

// Compresses in a single call: the buffer has the size deflateBound promises to be enough for
// Z_FINISH, so any result other than Z_STREAM_END is a failure. The casts to uInt rely on the size
// limit that BundleWriter::Add puts on zlib payloads.
std::string Deflate(const std::string& payload) {
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw InvalidOperationException("zlib could not start");
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(payload.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    zs.avail_in = static_cast<uInt>(payload.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw InvalidOperationException("zlib could not compress a payload");
    out.resize(produced);
    return out;
}

// Reads little-endian fields from a bounded span; every read checks what is left.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    std::size_t position() const { return m_pos; }

    bool ReadU8(std::uint8_t& v) { return ReadLE(v, 1); }
    bool ReadU16(std::uint16_t& v) { return ReadLE(v, 2); }
    bool ReadU32(std::uint32_t& v) { return ReadLE(v, 4); }
    bool ReadU64(std::uint64_t& v) { return ReadLE(v, 8); }
    // A failed read leaves both the position and the output as they were.
    bool ReadText(std::size_t n, std::string& out) {
        if (remaining() < n) return false;
        out.assign(m_bytes.data() + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    // Collects n bytes in 64 bits and then narrows to T, so n must match the width of T. The step
    // through unsigned char matters: where char is signed, a byte of 0xFF would otherwise widen to
    // all ones and overwrite the higher bytes.
    template <class T>
    bool ReadLE(T& v, std::size_t n) {
        if (remaining() < n) return false;
        std::uint64_t acc = 0;
        for (std::size_t i = 0; i < n; ++i)
            acc |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += n;
        v = static_cast<T>(acc);
        return true;
    }
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

} // namespace

const BundleAssetEntry* BundleIndex::Find(std::string_view name) const {
    for (const auto& a : assets)
        if (Ascii::EqualsIgnoreCase(a.name, name)) return &a;
    return nullptr;
}

void BundleWriter::Add(std::string name, std::string type, std::string payload, Compression compression) {
    if (name.empty()) throw ArgumentException("an asset needs a name");
    // The index stores name and type lengths as u16, so anything above 65535 bytes would be cut by
    // the casts in Finish.
    if (name.size() > std::numeric_limits<std::uint16_t>::max())
        throw ArgumentException("asset name '" + name.substr(0, 64) + "...' is too long");
    if (type.empty()) throw ArgumentException("asset '" + name + "' needs a type");
    if (type.size() > std::numeric_limits<std::uint16_t>::max())
        throw ArgumentException("the type name of asset '" + name + "' is too long");
    if (compression != Compression::Stored && compression != Compression::Zlib)
        throw ArgumentException("asset '" + name + "' has an unknown compression");
    // Half the range of uInt leaves room for deflateBound, which is somewhat larger than the
    // payload, so both the input and output lengths fit zlib's counters.
    if (compression == Compression::Zlib && payload.size() > std::numeric_limits<uInt>::max() / 2)
        throw ArgumentException("asset '" + name + "' is too large to compress");
    for (const auto& a : m_assets)
        if (Ascii::EqualsIgnoreCase(a.name, name))
            throw ArgumentException("the bundle already has an asset named '" + a.name + "'");
    m_assets.push_back(Pending{std::move(name), std::move(type), std::move(payload), compression});
}

// Works in three steps: sizes and compression first, then offsets, then the bytes. The index
// precedes the payloads but contains their offsets and stored sizes, so these must be known before
// anything is written.
std::string BundleWriter::Finish() const {
    std::uint64_t indexSize = 0;
    for (const auto& a : m_assets) indexSize += kEntryFixedSize + a.name.size() + a.type.size();

    std::vector<std::string> stored;
    stored.reserve(m_assets.size());
    // Stored assets get an empty placeholder, which keeps the indices parallel to m_assets without
    // copying their payloads; later code must pick the source by compression.
    for (const auto& a : m_assets) stored.push_back(a.compression == Compression::Zlib ? Deflate(a.payload) : std::string());

    // Each payload starts on a 16-byte boundary; the file ends right after the last one.
    std::vector<std::uint64_t> offsets;
    // One asset with a 1-byte name and a 1-byte type has an index of 31 bytes; 24 + 31 = 55, so
    // its payload starts at 64. With no assets the file is just the 24-byte header, without
    // padding.
    std::uint64_t at = AlignUp(kHeaderSize + indexSize);
    std::uint64_t end = m_assets.empty() ? kHeaderSize + indexSize : at;
    for (std::size_t i = 0; i < m_assets.size(); ++i) {
        offsets.push_back(at);
        const std::size_t n = m_assets[i].compression == Compression::Zlib ? stored[i].size() : m_assets[i].payload.size();
        end = at + n;
        at = AlignUp(end);
    }

    std::string out;
    out.reserve(static_cast<std::size_t>(end));
    out.append(kMagic, sizeof kMagic);
    PutU32(out, kVersion);
    PutU32(out, static_cast<std::uint32_t>(m_assets.size()));
    PutU64(out, indexSize);
    for (std::size_t i = 0; i < m_assets.size(); ++i) {
        const auto& a = m_assets[i];
        const std::string& bytes = a.compression == Compression::Zlib ? stored[i] : a.payload;
        PutU16(out, static_cast<std::uint16_t>(a.name.size()));
        out += a.name;
        PutU16(out, static_cast<std::uint16_t>(a.type.size()));
        out += a.type;
        out.push_back(static_cast<char>(a.compression));
        PutU64(out, offsets[i]);
        // Stored size comes first, then the decompressed size; for stored assets the two are
        // equal, which ReadBundleIndex insists on.
        PutU64(out, bytes.size());
        PutU64(out, a.payload.size());
    }
    for (std::size_t i = 0; i < m_assets.size(); ++i) {
        const auto& a = m_assets[i];
        const std::string& bytes = a.compression == Compression::Zlib ? stored[i] : a.payload;
        // Growing to the offset writes the zero padding. Offsets ascend and are never below the
        // current length, so this cannot cut off earlier bytes.
        out.resize(static_cast<std::size_t>(offsets[i]), '\0');
        out += bytes;
    }
    return out;
}

std::optional<BundleIndex> ReadBundleIndex(std::string_view bytes) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    Cursor header(bytes.substr(sizeof kMagic, kHeaderSize - sizeof kMagic));
    std::uint32_t version = 0, count = 0;
    std::uint64_t indexSize = 0;
    // The results can be ignored because the span holds exactly the 16 bytes these three reads
    // consume.
    header.ReadU32(version);
    header.ReadU32(count);
    header.ReadU64(indexSize);
    if (version != kVersion) return std::nullopt;
    // The size check at the top keeps this subtraction from wrapping, and comparing this way
    // avoids adding an unchecked u64 to the header size.
    if (indexSize > bytes.size() - kHeaderSize) return std::nullopt;
    // Every entry takes at least its fixed part: a count the index cannot hold is damage,
    // caught before anything is allocated for it.
    if (static_cast<std::uint64_t>(count) > indexSize / kEntryFixedSize) return std::nullopt;

    const std::uint64_t payloadStart = kHeaderSize + indexSize;
    const std::uint64_t fileSize = bytes.size();
    Cursor index(bytes.substr(kHeaderSize, static_cast<std::size_t>(indexSize)));
    BundleIndex out;
    out.assets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        BundleAssetEntry e;
        std::uint16_t nameLength = 0, typeLength = 0;
        // The length is read before the text it bounds, and a zero length is rejected just as Add
        // refuses empty names and types.
        if (!index.ReadU16(nameLength) || nameLength == 0 || !index.ReadText(nameLength, e.name)) return std::nullopt;
        if (!index.ReadU16(typeLength) || typeLength == 0 || !index.ReadText(typeLength, e.type)) return std::nullopt;
        if (!index.ReadU8(e.compression) || !index.ReadU64(e.offset) || !index.ReadU64(e.storedSize) ||
            !index.ReadU64(e.size))
            return std::nullopt;
        if (e.compression > 1) return std::nullopt;
        // The order matters: once offset <= fileSize holds, the subtraction cannot wrap, whereas
        // offset + storedSize could overflow. An offset equal to the file size is valid for an
        // empty payload at the end.
        if (e.offset < payloadStart || e.offset > fileSize || e.storedSize > fileSize - e.offset) return std::nullopt;
        if (e.compression == 0 && e.storedSize != e.size) return std::nullopt;
        // Dividing avoids the overflow that storedSize * 1032 could produce. For 10 stored bytes,
        // a claimed size of 11351 passes (11351 / 1032 = 10) and 11352 is refused (11 > 10).
        if (e.compression == 1 && e.size / kMaxInflateRatio > e.storedSize) return std::nullopt;
        out.assets.push_back(std::move(e));
    }
    // The entries must use up the index exactly; leftover bytes mean that count and indexSize
    // disagree.
    if (index.remaining() != 0) return std::nullopt;
    // Names are unique ignoring case; a duplicate would make one asset unreachable.
    if (!BundleText::AllDistinctIgnoringCase(out.assets)) return std::nullopt;
    return out;
}

} // namespace Engine
