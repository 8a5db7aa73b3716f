/*
 * Encrypts and decrypts byte strings with XXTEA, which treats the whole message as one block of
 * 32-bit words. Encrypt appends the plaintext's length as a last word before enciphering;
 * DecryptInPlace deciphers, reads that word back and uses it to strip the padding and to reject
 * implausible results. Decrypt is a copying wrapper around it. EncipherWords and DecipherWords are
 * inverses, so they must keep the same rounds and mixing.
 */
#include "lua/Xxtea.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace LuaFramework {

namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

using Key = std::uint32_t[4];

// Words are read and written in place in the byte buffer, little-endian whatever the host;
// memcpy of four bytes compiles to a single load or store.
inline std::uint32_t Load(const unsigned char* b, std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, b + 4 * i, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

inline void Store(unsigned char* b, std::size_t i, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    std::memcpy(b + 4 * i, &v, 4);
}

void MakeKey(Key k, std::string_view text) {
    unsigned char bytes[16] = {};
    // Keys are cut or zero-padded to 16 bytes, so two keys that share their first 16 bytes act as
    // the same key.
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size() < 16 ? text.size() : 16);
    for (int i = 0; i < 4; ++i)
        k[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
}

inline std::uint32_t Mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                        const Key k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void EncipherWords(unsigned char* v, std::size_t n, const Key k) {
    // A single word is left as it is. Encrypt gets here with an empty plaintext, whose body is
    // four zero bytes.
    if (n < 2) return;
    // Short messages get more rounds: 2 words give 32, 10 give 11, and more than 52 give 6.
    std::uint32_t rounds = 6 + static_cast<std::uint32_t>(52 / n);
    std::uint32_t sum = 0, z = Load(v, n - 1), y;
    do {
        sum += kDelta;
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = 0;
        for (; p < n - 1; ++p) {
            y = Load(v, p + 1);
            z = Load(v, p) + Mx(sum, y, z, p, e, k);
            Store(v, p, z);
        }
        // The last word's next neighbour is word 0, already changed in this round; p is n - 1
        // here.
        y = Load(v, 0);
        z = Load(v, n - 1) + Mx(sum, y, z, p, e, k);
        Store(v, n - 1, z);
    } while (--rounds);
}

void DecipherWords(unsigned char* v, std::size_t n, const Key k) {
    if (n < 2) return;
    std::uint32_t rounds = 6 + static_cast<std::uint32_t>(52 / n);
    // Starts at the sum of the last enciphering round (modulo 2^32) and walks back, undoing the
    // words from last to first.
    std::uint32_t sum = rounds * kDelta, y = Load(v, 0), z;
    do {
        const std::uint32_t e = (sum >> 2) & 3;
        std::size_t p = n - 1;
        for (; p > 0; --p) {
            z = Load(v, p - 1);
            y = Load(v, p) - Mx(sum, y, z, p, e, k);
            Store(v, p, y);
        }
        z = Load(v, n - 1);
        y = Load(v, 0) - Mx(sum, y, z, p, e, k);
        Store(v, 0, y);
        sum -= kDelta;
    } while (--rounds);
}

} // namespace

std::string Xxtea::Encrypt(std::string_view data, std::string_view key) {
    Key k;
    MakeKey(k, key);
    // 5 bytes take 2 words plus 1 for the length, so 12 bytes come out.
    const std::size_t n = (data.size() + 3) / 4 + 1;
    // The plaintext, zero-padded to whole words, then its length; enciphered in place.
    std::string out;
    out.reserve(4 * n);
    out.append(data);
    out.resize(4 * n, '\0');
    auto* v = reinterpret_cast<unsigned char*>(out.data());
    Store(v, n - 1, static_cast<std::uint32_t>(data.size()));
    EncipherWords(v, n, k);
    return out;
}

std::optional<std::string> Xxtea::Decrypt(std::string_view data, std::string_view key) {
    std::string out;
    out.reserve((data.size() + 3) / 4 * 4);
    out.append(data);
    if (!DecryptInPlace(out, 0, key)) return std::nullopt;
    return out;
}

bool Xxtea::DecryptInPlace(std::string& data, std::size_t offset, std::string_view key) {
    if (offset > data.size()) offset = data.size();
    const std::size_t size = data.size() - offset;
    if (size == 0) {
        data.clear();
        return true;
    }
    Key k;
    MakeKey(k, key);
    const std::size_t n = (size + 3) / 4;
    // The resize may move the buffer, so v is taken after it.
    data.resize(offset + 4 * n, '\0');  // a short last word is zero-padded
    auto* v = reinterpret_cast<unsigned char*>(data.data() + offset);
    DecipherWords(v, n, k);
    const std::int64_t m = static_cast<std::int32_t>(Load(v, n - 1));
    const std::int64_t total = static_cast<std::int64_t>(4 * n);
    // The length must fit the word count. With 3 words total is 12, so m may be 5 to 8; with 1
    // word it can only be 0. On refusal data is left altered, and the caller must discard it.
    if (m < 0 || m < total - 7 || m > total - 4) return false;
    // The plaintext moves to the front over the bytes before it (the signature).
    if (offset > 0) std::memmove(data.data(), v, static_cast<std::size_t>(m));
    data.resize(static_cast<std::size_t>(m));
    return true;
}

} // namespace LuaFramework
