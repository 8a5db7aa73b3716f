/*
 * Turns signed script files into Lua chunks and refuses those whose signature does not match. The
 * constructor imports the public key once and sets up SHA-1 objects that later calls reuse. Load
 * takes bytes from the reader, passes them through Verify, then deciphers them in the same buffer;
 * load_and_verify does the check without the deciphering. Verify works in one shared digest
 * context, so calls on one loader must not overlap.
 */
#include "lua/SignatureLoader.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/bn.h>

#include "lua/LuaAsset.h"
#include "lua/OpenSslHandles.h"
#include "lua/RsaPublicKeyBlob.h"
#include "lua/ScriptLoadError.h"
#include "lua/Xxtea.h"
#include "net/Crypto.h"

namespace LuaFramework {

namespace {

using namespace OpenSsl;

constexpr std::uint32_t kKeyBits = 8 * SignatureLoader::kSignatureSize;

PkeyPtr ImportPublicKey(const std::string& keyText) {
    RsaPublicKeyBlob blob = RsaPublicKeyBlob::Parse(Corvane::Crypto::Base64Decode(keyText));
    if (blob.bits != kKeyBits)
        throw Engine::FormatException("the script-signing key has " + std::to_string(blob.bits) +
                                      " bits; signatures need a key of 1024 bits");
    auto fail = [] { return Engine::FormatException("the script-signing key cannot be imported"); };
    // BN_bin2bn expects big-endian bytes, the order Parse leaves in blob.modulus.
    BnPtr n(BN_bin2bn(reinterpret_cast<const unsigned char*>(blob.modulus.data()),
                      static_cast<int>(blob.modulus.size()), nullptr));
    BnPtr e(BN_new());
    if (!n || !e || BN_set_word(e.get(), blob.exponent) != 1) throw fail();
    ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        throw fail();
    // The builder keeps references to n and e, so both must live until this call has copied them.
    ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        throw fail();
    return PkeyPtr(raw);
}

} // namespace

struct SignatureLoader::Crypto {
    PkeyPtr rsa;
    MdPtr sha1;
    MdCtxPtr sha;
};

SignatureLoader::SignatureLoader(const std::string& keyText, Reader reader)
    : m_userLoader(std::move(reader)), m_crypto(std::make_unique<Crypto>()) {
    m_crypto->rsa = ImportPublicKey(keyText);
    // Fetched once here, so that Verify need not look the algorithm up for each script.
    m_crypto->sha1.reset(EVP_MD_fetch(nullptr, "SHA1", nullptr));
    m_crypto->sha.reset(EVP_MD_CTX_new());
    if (!m_crypto->sha1 || !m_crypto->sha) throw Engine::Exception("SHA-1 is not available");
}

SignatureLoader::~SignatureLoader() = default;

void SignatureLoader::Verify(const std::string& name, const std::string& data) {
    // Also keeps the size subtraction below from wrapping. Exactly 128 bytes is allowed: the
    // signature then covers an empty body, which Load turns into an empty chunk.
    if (data.size() < kSignatureSize) throw ScriptLoadError(name + " length less than 128!");
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EVP_MD_CTX* ctx = m_crypto->sha.get();
    EVP_PKEY_CTX* keyCtx = nullptr;  // owned by ctx
    // The reset clears the previous script's state. Order matters: the init yields keyCtx, and the
    // padding must be set on it before the verify. EVP_DigestVerify can return 0 or a negative
    // error, so the test is for exactly 1.
    bool verified = EVP_MD_CTX_reset(ctx) == 1 &&
                    EVP_DigestVerifyInit(ctx, &keyCtx, m_crypto->sha1.get(), nullptr, m_crypto->rsa.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_DigestVerify(ctx, bytes, kSignatureSize, bytes + kSignatureSize,
                                     data.size() - kSignatureSize) == 1;
    if (!verified) throw ScriptLoadError(name + " has invalid signature!");
}

std::optional<std::string> SignatureLoader::Load(const std::string& name) {
    // A structured binding is not moved from on return by itself: every return moves.
    auto [skip, data] = m_userLoader ? m_userLoader(name) : std::pair<bool, std::optional<std::string>>{false, {}};
    if (!data) return std::nullopt;
    if (skip) return std::move(data);
    // Must run before the deciphering, which overwrites the signed bytes.
    Verify(name, *data);
    // The reader's buffer becomes the chunk: deciphered where it lies, the signature dropped.
    if (!Xxtea::DecryptInPlace(*data, kSignatureSize, LuaAsset::ScriptDecodeKey())) return std::nullopt;
    return std::move(data);
}

std::optional<std::string> SignatureLoader::load_and_verify(const std::string& filepath,
                                                            const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    Verify(filepath, *data);
    return data->substr(kSignatureSize);
}

} // namespace LuaFramework
