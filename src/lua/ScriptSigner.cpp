/*
 * Makes and uses the RSA key that signs Lua scripts, through OpenSSL's EVP interface.
 * GenerateKeyPair exports a new key as two texts; the constructor reads the private one back and
 * keeps the key for the object's life. SignSource encrypts and hands over to SignBody, which puts
 * the signature in front of the bytes it covers. The signature size, cipher and key blob are
 * shared with the loader, so a change here must be matched there.
 */
#include "lua/ScriptSigner.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "engine/base/Exceptions.h"
#include "lua/OpenSslHandles.h"
#include "lua/RsaPublicKeyBlob.h"
#include "lua/SignatureLoader.h"
#include "lua/Xxtea.h"
#include "net/Crypto.h"

namespace LuaFramework {

namespace {

using namespace OpenSsl;

constexpr int kKeyBits = 8 * static_cast<int>(SignatureLoader::kSignatureSize);

std::string PemOf(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Engine::Exception("the private key cannot be written as PEM");
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied before bio frees it.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string PublicKeyTextOf(const EVP_PKEY* key) {
    BIGNUM* rawN = nullptr;
    BIGNUM* rawE = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &rawN) != 1 ||
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &rawE) != 1) {
        // The first read may have allocated rawN before the second failed; BN_free accepts null if
        // it had not.
        BN_free(rawN);
        throw Engine::Exception("the key's public numbers cannot be read");
    }
    BnPtr n(rawN), e(rawE);
    RsaPublicKeyBlob blob;
    blob.bits = static_cast<std::uint32_t>(EVP_PKEY_get_bits(key));
    blob.exponent = static_cast<std::uint32_t>(BN_get_word(e.get()));
    blob.modulus.resize(blob.bits / 8);
    // Pads on the left to the full modulus width, so the blob's length stays fixed even if the
    // number has leading zero bytes.
    if (BN_bn2binpad(n.get(), reinterpret_cast<unsigned char*>(blob.modulus.data()),
                     static_cast<int>(blob.modulus.size())) < 0)
        throw Engine::Exception("the key's modulus cannot be written");
    return Corvane::Crypto::Base64Encode(blob.Write());
}

} // namespace

struct ScriptSigner::Impl {
    PkeyPtr key;
};

ScriptSigner::KeyPair ScriptSigner::GenerateKeyPair() {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    // 65537 is the generator's default public exponent.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kKeyBits) != 1 ||
        EVP_PKEY_generate(ctx.get(), &raw) != 1)
        throw Engine::Exception("RSA key generation failed");
    PkeyPtr key(raw);
    return KeyPair{PemOf(key.get()), PublicKeyTextOf(key.get())};
}

ScriptSigner::ScriptSigner(std::string_view privatePem) : m_impl(std::make_unique<Impl>()) {
    // This BIO reads privatePem's memory without copying it, which is enough because parsing ends
    // inside the constructor.
    BioPtr bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    if (bio) m_impl->key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!m_impl->key || !EVP_PKEY_is_a(m_impl->key.get(), "RSA"))
        throw Engine::FormatException("the signing key is not an RSA private key in PEM");
    // An RSA signature is as long as the modulus, so this check is what lets SignBody use a fixed
    // 128-byte buffer.
    if (EVP_PKEY_get_bits(m_impl->key.get()) != kKeyBits)
        throw Engine::FormatException("the signing key has " + std::to_string(EVP_PKEY_get_bits(m_impl->key.get())) +
                                      " bits; script signatures need a key of 1024 bits");
}

ScriptSigner::~ScriptSigner() = default;

std::string ScriptSigner::PublicKeyText() const { return PublicKeyTextOf(m_impl->key.get()); }

std::string ScriptSigner::SignBody(std::string_view body) const {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyCtx = nullptr;  // owned by ctx
    std::string out(SignatureLoader::kSignatureSize, '\0');
    // Passes in the room in out and comes back as the bytes written, which must be exactly 128
    // because the loader splits the file there.
    std::size_t size = out.size();
    if (!ctx || EVP_DigestSignInit_ex(ctx.get(), &keyCtx, "SHA1", nullptr, nullptr, m_impl->key.get(), nullptr) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                       reinterpret_cast<const unsigned char*>(body.data()), body.size()) != 1 ||
        size != SignatureLoader::kSignatureSize)
        throw Engine::Exception("signing failed");
    out.append(body);
    return out;
}

std::string ScriptSigner::SignSource(std::string_view plainSource, std::string_view decodeKey) const {
    // Encryption comes first because the loader verifies the encrypted bytes before it deciphers
    // them. An empty source still gives a 4-byte body, so its file has 132 bytes.
    return SignBody(Xxtea::Encrypt(plainSource, decodeKey));
}

std::string ScriptSigner::Sign(std::string_view privatePem, std::string_view plainSource, std::string_view decodeKey) {
    return ScriptSigner(privatePem).SignSource(plainSource, decodeKey);
}

} // namespace LuaFramework
