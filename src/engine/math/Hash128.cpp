/*
 * Converts 16-byte hashes to and from hex text, two digits per byte with the high half first, so
 * both directions agree.
 */
#include "engine/math/Hash128.h"

namespace Engine {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Hash128 Hash128::Parse(std::string_view text) {
    Hash128 result;
    if (text.size() != 32) return result;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        // Returns a fresh value because result may already hold bytes from earlier pairs.
        if (hi < 0 || lo < 0) return Hash128();
        // "fF" gives 15 * 16 + 15 = 255.
        result.bytes_[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return result;
}

std::string Hash128::ToString() const {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[bytes_[i] >> 4];
        out[2 * i + 1] = kDigits[bytes_[i] & 0xF];
    }
    return out;
}

}  // namespace Engine
