#pragma once
// XXTEA (corrected block TEA) as the script pipeline uses it: little-endian words, a 16-byte key
// made from the key text, and the plaintext's length carried in the last enciphered word.
#include <optional>
#include <string>
#include <string_view>

namespace LuaFramework {

class Xxtea {
public:
    Xxtea() = delete;

    // The key text's bytes, zero-padded or cut to 16, are the four little-endian key words.
    // The plaintext's words (the last one zero-padded) and a word holding its length in bytes
    // are enciphered together; the result is four bytes per word.
    static std::string Encrypt(std::string_view data, std::string_view key);

    // Deciphers whole words (a short last word is zero-padded); nothing is deciphered below two
    // words. Nothing when the stored length m does not satisfy N-7 <= m <= N-4 (N the input's
    // length in whole words times four, m >= 0). An empty input gives an empty result.
    static std::optional<std::string> Decrypt(std::string_view data, std::string_view key);

    // Decrypt without a copy: deciphers the bytes of data from offset on where they lie and
    // leaves data holding just the plaintext (the bytes before offset are dropped). False when
    // the stored length is out of range; data then holds nothing of use.
    static bool DecryptInPlace(std::string& data, std::size_t offset, std::string_view key);
};

} // namespace LuaFramework
