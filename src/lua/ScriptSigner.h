#pragma once
// Signs scripts for the verifying loader: makes the RSA-1024 key pair (the private key as PEM,
// the public key as the "key_ras.pub" text) and turns Lua source into signed, encrypted files
// (a 128-byte PKCS#1 v1.5 SHA-1 signature over the XXTEA-encrypted body, then the body).
#include <memory>
#include <string>
#include <string_view>

namespace LuaFramework {

class ScriptSigner {
public:
    struct KeyPair {
        std::string privatePem;     // PKCS#8 PEM text
        std::string publicKeyText;  // Base64 of the CryptoAPI public-key blob
    };

    // A fresh RSA-1024 key pair with the public exponent 65537.
    static KeyPair GenerateKeyPair();

    // privatePem: an RSA-1024 private key in PEM. Throws Engine::FormatException otherwise.
    explicit ScriptSigner(std::string_view privatePem);
    ~ScriptSigner();
    ScriptSigner(const ScriptSigner&) = delete;
    ScriptSigner& operator=(const ScriptSigner&) = delete;

    // The "key_ras.pub" text of this key's public half.
    std::string PublicKeyText() const;
    // Signature followed by body, for a body that is already encrypted (or deliberately not).
    std::string SignBody(std::string_view body) const;
    // Encrypts the source with decodeKey and signs the result.
    std::string SignSource(std::string_view plainSource, std::string_view decodeKey) const;

    // One-off form of SignSource.
    static std::string Sign(std::string_view privatePem, std::string_view plainSource, std::string_view decodeKey);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace LuaFramework
