// The encrypted data files: Base64 of AES-256-ECB-PKCS7 (FileUtils::Encrypt/Decrypt, the
// records SetData/GetData keep in the persistent data directory) and the Crypto pieces under it.
//
// The whole input is tried as a record's stored text and as raw cipher bytes: a decryption
// either fails (FileUtils: "" with an error logged; Crypto: its exception) or gives a
// plaintext that enciphers to exactly those bytes again. The input is also a plaintext that
// must come back through Encrypt/Decrypt, Base64 and a record written and read, under the
// data-file key and under a key taken from the input's first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Runtime.h"
#include "net/Crypto.h"
#include "net/FileUtils.h"
#include "FuzzSupport.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Crypto;
using Corvane::FileUtils;

fs::path* g_home = nullptr;
std::string* g_key = nullptr;
Engine::Runtime* g_runtime = nullptr;  // lives for the process: the records' directory

[[noreturn]] void Fail() { __builtin_trap(); }

// A key text's AES-256 key: its bytes filled up to 32 with zero bytes.
std::string CipherKey(std::string key) {
    key.resize(32, '\0');
    return key;
}

bool IsBase64Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckStoredText(const std::string& text, const std::string& key) {
    const std::string plain = FileUtils::Decrypt(text, key);
    if (plain.empty()) return;
    // It decrypted: the text is Base64 of whole blocks that encipher from that plaintext.
    std::string cipher;
    try {
        cipher = Crypto::Base64Decode(text);
    } catch (const Engine::FormatException&) {
        Fail();
    }
    if (cipher.empty() || cipher.size() % 16 != 0) Fail();
    if (Crypto::Aes256EcbEncrypt(plain, CipherKey(key)) != cipher) Fail();
}

void CheckCipherBytes(const std::string& bytes, const std::string& key) {
    std::string plain;
    try {
        plain = Crypto::Aes256EcbDecrypt(bytes, CipherKey(key));
    } catch (const Engine::ArgumentException&) {
        Fail();  // the key has 32 bytes
    } catch (const Engine::Exception&) {
        return;
    }
    if (bytes.empty() || bytes.size() % 16 != 0 || plain.size() >= bytes.size()) Fail();
    if (Crypto::Aes256EcbEncrypt(plain, CipherKey(key)) != bytes) Fail();
}

void CheckBase64(const std::string& bytes) {
    const std::string text = Crypto::Base64Encode(bytes);
    if (text.size() != (bytes.size() + 2) / 3 * 4) Fail();
    if (Crypto::Base64Decode(text) != bytes) Fail();
    // Decoding arbitrary text: a FormatException, or bytes that encode and decode stably.
    try {
        const std::string decoded = Crypto::Base64Decode(bytes);
        std::size_t meaningful = 0;
        for (char c : bytes) meaningful += !IsBase64Blank(c) && c != '=';
        if (decoded.size() > meaningful * 3 / 4) Fail();
        if (Crypto::Base64Decode(Crypto::Base64Encode(decoded)) != decoded) Fail();
    } catch (const Engine::FormatException&) {
    }
}

// Long texts are decoded in pieces; where a piece ends must not matter. A text made long
// enough to end near the first piece's end (64 KiB), with blanks from the input put into it
// and after it, decodes to the bytes it encodes.
void CheckLongBase64(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string bytes(kPiece / 4 * 3 - 6 + data[0] % 12, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(data[i % size] + i / size);
    std::string text = Crypto::Base64Encode(bytes);
    static constexpr char kBlanks[] = {' ', '\t', '\r', '\n'};
    for (std::size_t i = 1; i < size && i < 16; ++i) {
        const char blank = kBlanks[data[i] & 3];
        if (data[i] & 4)
            text += blank;
        else
            text.insert(text.size() - (data[i] >> 3) * 64 % text.size(), 1, blank);
    }
    std::string decoded;
    try {
        decoded = Crypto::Base64Decode(text);
    } catch (const Engine::FormatException&) {
        Fail();
    }
    if (decoded != bytes) Fail();
}

void CheckRoundTrip(const std::string& plain, const std::string& key) {
    const std::string text = FileUtils::Encrypt(plain, key);
    if (text.empty()) Fail();
    if (FileUtils::Decrypt(text, key) != plain) Fail();
    if (FileUtils::Encrypt_2(plain, key) != text) Fail();  // ECB: the same text every time
}

void CheckRecord(const std::string& content) {
    std::error_code ec;
    fs::remove_all(*g_home / "records", ec);
    FileUtils::SetData("records/fuzz.dat", content);
    if (FileUtils::UnGetData("records/fuzz.dat") != FileUtils::Encrypt(content, *g_key)) Fail();
    if (FileUtils::GetData("records/fuzz.dat") != content) Fail();
    // The stored text replaced by the input itself: it reads as whatever it decrypts to.
    FileUtils::WriteText(content, (*g_home / "records" / "raw.dat").string());
    if (FileUtils::GetData("records/raw.dat") != FileUtils::Decrypt(content, *g_key)) Fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_home = new fs::path(CorvaneFuzz::QuietScratchDir("datafile"));
    Engine::RuntimeOptions options;
    options.clock = std::make_shared<Engine::SteppedClock>();
    options.persistentDataPath = *g_home;
    g_runtime = new Engine::Runtime(options);
    g_key = new std::string(FileUtils::PrivateKey());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckStoredText(input, *g_key);
    CheckCipherBytes(input, *g_key);
    CheckBase64(input);
    CheckRoundTrip(input, *g_key);
    // A key from the input: its first 1..32 bytes (by the first byte), the rest as data.
    if (size > 1) {
        const std::size_t keyLength = 1 + data[0] % 32;
        if (keyLength < size) {
            const std::string key = input.substr(1, keyLength);
            const std::string rest = input.substr(1 + keyLength);
            CheckRoundTrip(rest, key);
            CheckStoredText(rest, key);
        }
    }
    // Keys out of range: nothing is encrypted or decrypted, and nothing throws.
    if (!FileUtils::Encrypt(input, "").empty() || !FileUtils::Decrypt(input, std::string(33, 'k')).empty()) Fail();
    if (size > 0 && (data[size - 1] & 31) == 1) CheckLongBase64(data, size);
    // The records go through the disk (a replacing write syncs): one input in 32.
    if (size == 0 || (data[size - 1] & 31) == 0) CheckRecord(input);
    return 0;
}
