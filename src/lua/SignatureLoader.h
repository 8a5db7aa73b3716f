#pragma once
// The verifying script loader: takes a module's bytes from a reader, checks their RSA signature
// (PKCS#1 v1.5 with SHA-1) against the application's public key and decrypts the body.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace LuaFramework {

class SignatureLoader {
public:
    // Module name -> (skip verification, the module's bytes or nothing).
    using Reader = std::function<std::pair<bool, std::optional<std::string>>(const std::string& name)>;

    static constexpr std::size_t kSignatureSize = 128;

    // keyText: the Base64 of the public key as a CryptoAPI public-key blob (1024 bits). Throws
    // Engine::FormatException when it cannot be imported.
    SignatureLoader(const std::string& keyText, Reader reader);
    ~SignatureLoader();
    SignatureLoader(const SignatureLoader&) = delete;
    SignatureLoader& operator=(const SignatureLoader&) = delete;

    // The module's Lua chunk; nothing when the reader has no bytes or the decrypted length is
    // out of range. Throws ScriptLoadError when the bytes are too short or the signature fails.
    // With the reader's skip flag set the bytes are returned as they are.
    std::optional<std::string> Load(const std::string& name);
    std::optional<std::string> operator()(const std::string& name) { return Load(name); }

    // The same checks on bytes handed in directly; returns the body, still encrypted.
    std::optional<std::string> load_and_verify(const std::string& filepath, const std::optional<std::string>& data);

    const Reader& userLoader() const { return m_userLoader; }

private:
    // Throws ScriptLoadError unless data is long enough and its signature verifies.
    void Verify(const std::string& name, const std::string& data);

    Reader m_userLoader;
    struct Crypto;
    std::unique_ptr<Crypto> m_crypto;  // the key (rsa) and the reused SHA-1 verifier (sha)
};

} // namespace LuaFramework
