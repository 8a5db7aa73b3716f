#pragma once
// The digests, the Base64 text form and the AES block cipher behind the file utilities,
// all computed by the system's crypto library (kept out of this header).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Corvane {

class Crypto {
public:
    using Md5Digest = std::array<std::uint8_t, 16>;

    // MD5 over data fed in pieces (a file read in chunks).
    class Md5Hasher {
    public:
        Md5Hasher();
        ~Md5Hasher();
        Md5Hasher(const Md5Hasher&) = delete;
        Md5Hasher& operator=(const Md5Hasher&) = delete;

        void Update(const void* data, std::size_t size);
        // Ends the digest; the hasher cannot be fed afterwards.
        Md5Digest Final();

    private:
        struct Impl;
        std::unique_ptr<Impl> m_impl;
    };

    Crypto() = delete;

    static Md5Digest Md5(std::string_view bytes);
    // Two hexadecimal digits per byte, in byte order.
    static std::string Hex(const std::uint8_t* bytes, std::size_t size, bool upperCase);
    static std::string Md5Hex(std::string_view bytes) {
        Md5Digest d = Md5(bytes);
        return Hex(d.data(), d.size(), false);
    }

    // Standard Base64 with "=" padding and no line breaks.
    static std::string Base64Encode(std::string_view bytes);
    // Throws Engine::FormatException when the text is not Base64 (white space is skipped).
    static std::string Base64Decode(std::string_view text);

    // AES-256 in ECB mode with PKCS7 padding. Throws Engine::ArgumentException when the key
    // is not 32 bytes and Engine::Exception when the cipher fails (a bad padding on decryption).
    static std::string Aes256EcbEncrypt(std::string_view plain, std::string_view key);
    static std::string Aes256EcbDecrypt(std::string_view cipher, std::string_view key);
};

} // namespace Corvane
