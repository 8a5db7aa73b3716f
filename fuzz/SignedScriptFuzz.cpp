// The verifying script loader and the XXTEA cipher under it.
//
// Every input goes to the verifying path as a module's raw bytes: the key pair is made afresh
// in this process, so no input can carry a valid signature, and a load that returns anything
// is a fault. The first byte then picks a second path that reaches the decryption:
//   0: the rest signed with this process's key -> the loader returns exactly what XXTEA makes
//      of it, and the same file with one byte changed is refused;
//   1: the rest as Lua source signed and encrypted as the packer does -> loads back unchanged;
//   2: the rest through the reader's skip flag -> returned as it is;
//   other: the rest deciphered directly (under the script key or a key taken from the input),
//      and enciphered then deciphered again, which must give it back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/log/Debug.h"
#include "lua/LuaAsset.h"
#include "lua/ScriptLoadError.h"
#include "lua/ScriptSigner.h"
#include "lua/SignatureLoader.h"
#include "lua/Xxtea.h"

namespace {

using LuaFramework::SignatureLoader;
using LuaFramework::Xxtea;

struct State {
    std::unique_ptr<LuaFramework::ScriptSigner> signer;
    std::unique_ptr<SignatureLoader> loader;
    std::string decodeKey;
    // What the loader's reader hands out next.
    bool skip = false;
    std::optional<std::string> next;
};

State* g_state = nullptr;

[[noreturn]] void Fail() { __builtin_trap(); }

// True when the loader refuses the bytes with its own error.
bool Refused(const std::string& bytes) {
    g_state->skip = false;
    g_state->next = bytes;
    try {
        (void)g_state->loader->Load("fuzz/module");
    } catch (const LuaFramework::ScriptLoadError&) {
        return true;
    }
    return false;
}

void CheckUnsignedRefused(const std::string& bytes) {
    if (!Refused(bytes)) Fail();
    try {
        (void)g_state->loader->load_and_verify("fuzz/module", bytes);
    } catch (const LuaFramework::ScriptLoadError&) {
        return;
    }
    Fail();
}

std::optional<std::string> LoadVerified(const std::string& file) {
    g_state->skip = false;
    g_state->next = file;
    return g_state->loader->Load("fuzz/module");
}

void CheckSignedBody(const std::string& body) {
    const std::string file = g_state->signer->SignBody(body);
    if (file.size() != SignatureLoader::kSignatureSize + body.size()) Fail();
    if (LoadVerified(file) != Xxtea::Decrypt(body, g_state->decodeKey)) Fail();
    if (g_state->loader->load_and_verify("fuzz/module", file) != body) Fail();
    // One changed byte, in the signature or the body, and the file is refused.
    std::string tampered = file;
    const std::size_t at = body.empty() ? 0 : (static_cast<unsigned char>(body[0]) * 131u) % tampered.size();
    tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
    if (!Refused(tampered)) Fail();
    // Cut short below the signature's size.
    if (!Refused(file.substr(0, (body.size() % SignatureLoader::kSignatureSize)))) Fail();
}

void CheckSignedSource(const std::string& source) {
    const std::string file = g_state->signer->SignSource(source, g_state->decodeKey);
    if (LoadVerified(file) != source) Fail();
}

void CheckSkip(const std::string& bytes) {
    g_state->skip = true;
    g_state->next = bytes;
    if (g_state->loader->Load("fuzz/module") != bytes) Fail();
    g_state->next.reset();
    g_state->skip = false;
    if (g_state->loader->Load("fuzz/module").has_value()) Fail();  // the reader has nothing
}

void CheckCipher(std::string_view bytes, std::string_view key) {
    // Deciphering arbitrary bytes: nothing, or at most the input's length.
    std::optional<std::string> plain = Xxtea::Decrypt(bytes, key);
    if (plain) {
        const std::size_t whole = (bytes.size() + 3) / 4 * 4;
        if (bytes.empty() ? !plain->empty() : plain->size() + 7 < whole || plain->size() + 4 > whole) Fail();
    }
    // The input as plaintext: enciphered into whole words plus the length word, and back.
    const std::string cipher = Xxtea::Encrypt(bytes, key);
    if (cipher.size() != ((bytes.size() + 3) / 4 + 1) * 4) Fail();
    std::optional<std::string> back = Xxtea::Decrypt(cipher, key);
    if (!back || *back != bytes) Fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Debug::set_stderrEnabled(false);
    auto* state = new State();
    auto pair = LuaFramework::ScriptSigner::GenerateKeyPair();
    state->signer = std::make_unique<LuaFramework::ScriptSigner>(pair.privatePem);
    state->loader = std::make_unique<SignatureLoader>(pair.publicKeyText, [state](const std::string&) {
        return std::pair<bool, std::optional<std::string>>(state->skip, state->next);
    });
    state->decodeKey = LuaFramework::LuaAsset::ScriptDecodeKey();
    g_state = state;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckUnsignedRefused(input);
    if (size == 0) return 0;
    const std::string rest = input.substr(1);
    switch (data[0]) {
    case 0:
        CheckSignedBody(rest);
        break;
    case 1:
        CheckSignedSource(rest);
        break;
    case 2:
        CheckSkip(rest);
        break;
    default:
        if (data[0] & 0x80) {
            // A key from the input: its first (data[0] & 31) bytes, the rest to cipher.
            const std::size_t keyLength = std::min<std::size_t>(data[0] & 31u, rest.size());
            CheckCipher(std::string_view(rest).substr(keyLength), std::string_view(rest).substr(0, keyLength));
        } else {
            CheckCipher(rest, g_state->decodeKey);
        }
        break;
    }
    g_state->next.reset();
    return 0;
}
