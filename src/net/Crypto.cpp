/*
 * Wraps OpenSSL for MD5 digests, Base64 and AES-256, and adds a hex writer of its own. Both AES
 * functions share one cipher routine that differs only in a direction flag. MD5 comes in a
 * one-call form and as a hasher fed piece by piece. Library failures become engine exceptions, and
 * the error queue is emptied on the way so that an old entry cannot surface in a later message.
 */
#include "net/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>

#include "engine/base/Exceptions.h"

namespace Corvane {

namespace {

// The library's last error, for messages; the queue is left empty.
std::string LastCryptoError(const char* what) {
    std::string message = what;
    // Takes the oldest entry of the thread's error queue, or 0 when there is none; the message is
    // then just what. The call further down drops the remaining entries.
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        message += ": ";
        message += buffer;
    }
    ERR_clear_error();
    return message;
}

// Lets unique_ptr free the OpenSSL context on every way out, the throws included.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct EncodeCtxDeleter {
    void operator()(EVP_ENCODE_CTX* c) const { EVP_ENCODE_CTX_free(c); }
};

std::string RunCipher(std::string_view input, std::string_view key, bool encrypt) {
    // AES-256 takes exactly 32 key bytes. OpenSSL gets only a pointer and would read past a
    // shorter key, so the length is checked before anything else.
    if (key.size() != 32)
        throw Engine::ArgumentException("Specified key is not a valid size for this algorithm (" +
                                        std::to_string(key.size()) + " bytes, 32 expected).");
    const EVP_CIPHER* cipher = EVP_aes_256_ecb();
    // The update call takes its length as an int; the margin of 32 also keeps the padded output
    // within int range.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - 32)
        throw Engine::ArgumentException("data too long for one cipher call");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw Engine::Exception(LastCryptoError("cipher context"));
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    // The null in place of an initialisation vector is right for ECB, which uses none.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        throw Engine::Exception(LastCryptoError("cipher init"));
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);  // PKCS7

    // Room for one block beyond the input, since padding always adds 1 to 16 bytes: 5 bytes
    // encrypt to 16, and 16 bytes encrypt to 32.
    std::string out(input.size() + 16, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1)
        throw Engine::Exception(LastCryptoError(encrypt ? "encryption" : "decryption"));
    int tail = 0;
    // Writes the last block behind what the update produced. When decrypting, this is where a
    // length that is not a multiple of 16 or malformed padding is noticed, so the output counts
    // only after this call succeeds.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1)
        throw Engine::Exception(LastCryptoError(encrypt ? "encryption" : "decryption: bad data or padding"));
    // Cuts the buffer to the bytes really produced; after decryption that drops the padding.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

} // namespace

struct Crypto::Md5Hasher::Impl {
    EVP_MD_CTX* ctx = nullptr;
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

// If a step below throws, the already built m_impl is destroyed and its destructor frees the
// context; freeing null is allowed.
Crypto::Md5Hasher::Md5Hasher() : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx = EVP_MD_CTX_new();
    if (!m_impl->ctx || EVP_DigestInit_ex(m_impl->ctx, EVP_md5(), nullptr) != 1)
        throw Engine::Exception(LastCryptoError("md5 init"));
}

// Defaulted here, after Impl is defined, because destroying the unique_ptr needs the complete
// type.
Crypto::Md5Hasher::~Md5Hasher() = default;

// Pieces may be of any size; the digest equals that of all the bytes hashed in one go.
void Crypto::Md5Hasher::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(m_impl->ctx, data, size) != 1) throw Engine::Exception(LastCryptoError("md5 update"));
}

// Ends the computation: the context takes no further Update afterwards, as nothing here
// initialises it again.
Crypto::Md5Digest Crypto::Md5Hasher::Final() {
    Md5Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_impl->ctx, digest.data(), &length) != 1 || length != digest.size())
        throw Engine::Exception(LastCryptoError("md5 final"));
    return digest;
}

Crypto::Md5Digest Crypto::Md5(std::string_view bytes) {
    Md5Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw Engine::Exception(LastCryptoError("md5"));
    return digest;
}

std::string Crypto::Hex(const std::uint8_t* bytes, std::size_t size, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, then the low half: 0x3C gives 3 and then c.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

std::string Crypto::Base64Encode(std::string_view bytes) {
    std::string out;
    // EVP_EncodeBlock takes an int length; encode in whole 3-byte groups per call.
    constexpr std::size_t kChunk = 3 * 1024 * 1024;
    // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        std::size_t n = std::min(kChunk, bytes.size() - at);
        std::size_t start = out.size();
        // The extra byte is for the terminating zero that EVP_EncodeBlock writes but does not
        // count; the resize after the call cuts it off.
        out.resize(start + (n + 2) / 3 * 4 + 1);
        int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start),
                                      reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n));
        out.resize(start + static_cast<std::size_t>(written));
    }
    return out;
}

std::string Crypto::Base64Decode(std::string_view text) {
    std::unique_ptr<EVP_ENCODE_CTX, EncodeCtxDeleter> ctx(EVP_ENCODE_CTX_new());
    if (!ctx) throw Engine::Exception(LastCryptoError("base64 context"));
    EVP_DecodeInit(ctx.get());
    std::string out;
    constexpr std::size_t kChunk = 64 * 1024;
    out.reserve(text.size() / 4 * 3 + 3);
    bool ended = false;
    for (std::size_t at = 0; at < text.size(); at += kChunk) {
        // The padding ended an earlier piece: only blanks may follow (the decoder would take
        // anything else as the start of new data).
        if (ended) {
            if (text.find_first_not_of(" \t\r\n", at) == std::string_view::npos) break;
            throw Engine::FormatException("The input is not a valid Base-64 string: data after the padding.");
        }
        std::size_t n = std::min(kChunk, text.size() - at);
        std::size_t start = out.size();
        // The decoder carries unfinished input over between calls, so a piece can yield more than
        // its own three quarters; the 80 spare bytes cover that.
        out.resize(start + n / 4 * 3 + 80);
        int written = 0;
        int rc = EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + start), &written,
                                  reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<int>(n));
        if (rc < 0) {
            ERR_clear_error();
            throw Engine::FormatException("The input is not a valid Base-64 string.");
        }
        out.resize(start + static_cast<std::size_t>(written));
        // A result of 0 means the decoder reached the end of the data, 1 that more may follow.
        ended = rc == 0;
    }
    std::size_t start = out.size();
    out.resize(start + 80);
    int written = 0;
    // Fails when an incomplete group is left over: "QUJD" decodes to "ABC", while "QUJ" ends here
    // with the exception. Empty text skips the loop and gives an empty result.
    if (EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + start), &written) < 0) {
        ERR_clear_error();
        throw Engine::FormatException("The input is not a valid Base-64 string: its length is not a multiple of 4.");
    }
    out.resize(start + static_cast<std::size_t>(written));
    return out;
}

std::string Crypto::Aes256EcbEncrypt(std::string_view plain, std::string_view key) {
    return RunCipher(plain, key, true);
}

std::string Crypto::Aes256EcbDecrypt(std::string_view cipher, std::string_view key) {
    return RunCipher(cipher, key, false);
}

} // namespace Corvane
