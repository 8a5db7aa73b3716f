// 128-bit content hash (asset and bundle identities, cache keys). Text form is
// 32 lower-case hex digits, byte 0 first; the all-zero value means "no hash".
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

class Hash128 {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The invalid (all-zero) hash.
    constexpr Hash128() = default;
    // From 16 raw bytes, e.g. an MD5 digest.
    constexpr explicit Hash128(std::span<const std::uint8_t, 16> bytes) {
        for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = bytes[i];
    }

    // 32 hex digits in either case; anything else gives the invalid hash.
    static Hash128 Parse(std::string_view text);

    constexpr const Bytes& bytes() const { return bytes_; }
    constexpr bool isValid() const {
        for (const auto b : bytes_) {
            if (b != 0) return true;
        }
        return false;
    }

    // 32 lower-case hex digits (all zeros for the invalid hash).
    std::string ToString() const;

    // Ordered byte by byte, which matches the order of the text forms.
    friend constexpr auto operator<=>(const Hash128&, const Hash128&) = default;
    friend constexpr bool operator==(const Hash128&, const Hash128&) = default;

private:
    Bytes bytes_{};
};

}  // namespace Engine

template <>
struct std::hash<Engine::Hash128> {
    std::size_t operator()(const Engine::Hash128& h) const noexcept {
        // The value is already a hash; folding its halves is enough.
        std::uint64_t lo = 0, hi = 0;
        std::memcpy(&lo, h.bytes().data(), 8);
        std::memcpy(&hi, h.bytes().data() + 8, 8);
        return static_cast<std::size_t>(lo ^ (hi * 0x9E3779B97F4A7C15ull));
    }
};
