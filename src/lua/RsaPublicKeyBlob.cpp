/*
 * Converts an RSA public key between its packed byte layout and separate numbers. Parse checks the
 * fixed 20-byte header before it touches the modulus, and Write emits the same fields in the same
 * order, so the two must change together. The modulus is little-endian in the blob and big-endian
 * in the object, so both directions reverse it.
 */
#include "lua/RsaPublicKeyBlob.h"

#include <algorithm>

#include "engine/base/Exceptions.h"

namespace LuaFramework {

namespace {

constexpr std::uint8_t kPublicKeyBlob = 0x06;
constexpr std::uint8_t kBlobVersion = 0x02;
constexpr std::uint32_t kAlgorithmKeyExchange = 0x0000A400;  // CALG_RSA_KEYX
constexpr std::uint32_t kAlgorithmSignature = 0x00002400;    // CALG_RSA_SIGN
constexpr std::uint32_t kMagicRsa1 = 0x31415352;             // "RSA1"
constexpr std::size_t kHeaderSize = 8 + 12;

std::uint32_t ReadLe32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void WriteLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

RsaPublicKeyBlob RsaPublicKeyBlob::Parse(std::string_view b) {
    // ReadLe32 does no bounds check, so this test must come before the header reads.
    if (b.size() < kHeaderSize) throw Engine::FormatException("the public key blob is too short");
    const std::uint32_t algorithm = ReadLe32(b, 4);
    if (static_cast<std::uint8_t>(b[0]) != kPublicKeyBlob || static_cast<std::uint8_t>(b[1]) != kBlobVersion ||
        (algorithm != kAlgorithmKeyExchange && algorithm != kAlgorithmSignature))
        throw Engine::FormatException("the key is not an RSA public key blob");
    if (ReadLe32(b, 8) != kMagicRsa1) throw Engine::FormatException("the public key blob does not hold an RSA1 key");
    RsaPublicKeyBlob key;
    key.bits = ReadLe32(b, 12);
    key.exponent = ReadLe32(b, 16);
    // Whole bytes are required because the modulus length below is bits / 8: 1024 bits give 128
    // bytes.
    if (key.bits == 0 || key.bits % 8 != 0 || key.exponent == 0)
        throw Engine::FormatException("the public key blob gives no valid RSA key");
    const std::size_t size = key.bits / 8;
    // size is below 2^29, so the sum cannot overflow. A 1024-bit key needs 148 bytes; bytes after
    // the modulus are ignored.
    if (b.size() < kHeaderSize + size) throw Engine::FormatException("the public key blob's modulus is cut short");
    key.modulus.assign(b.substr(kHeaderSize, size));
    std::reverse(key.modulus.begin(), key.modulus.end());
    return key;
}

std::string RsaPublicKeyBlob::Write() const {
    std::string out;
    out.reserve(kHeaderSize + modulus.size());
    out.push_back(static_cast<char>(kPublicKeyBlob));
    out.push_back(static_cast<char>(kBlobVersion));
    out.append(2, '\0');
    WriteLe32(out, kAlgorithmKeyExchange);
    WriteLe32(out, kMagicRsa1);
    WriteLe32(out, bits);
    WriteLe32(out, exponent);
    // A modulus given with fewer bytes has zero high bytes, which come last in little-endian order.
    std::string le(modulus);
    std::reverse(le.begin(), le.end());
    // Resizing before the reversal would put the padding at the low end and change the number.
    le.resize(bits / 8, '\0');
    out += le;
    return out;
}

} // namespace LuaFramework
