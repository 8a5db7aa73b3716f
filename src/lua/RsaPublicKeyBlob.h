#pragma once
// The CryptoAPI public-key blob (PUBLICKEYBLOB: BLOBHEADER, RSAPUBKEY "RSA1", little-endian
// modulus), the form in which the application ships its script-signing public key.
#include <cstdint>
#include <string>
#include <string_view>

namespace LuaFramework {

class RsaPublicKeyBlob {
public:
    std::uint32_t bits = 0;
    std::uint32_t exponent = 0;
    std::string modulus;  // big-endian, bits / 8 bytes

    // Throws Engine::FormatException when the bytes are not such a blob.
    static RsaPublicKeyBlob Parse(std::string_view bytes);
    std::string Write() const;
};

} // namespace LuaFramework
