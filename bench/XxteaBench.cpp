// Decrypting 1 MiB of script body: ours (bytes in, bytes out, length check) against a plain C
// rendering of the published XXTEA decipher on a word array, both in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lua/Xxtea.h"

namespace {

constexpr std::size_t kBytes = std::size_t(1) << 20;
const char* const kKey = "HtqWmbZorvNe";

#define DELTA 0x9e3779b9
#define MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))

// The published decipher, as in the paper's C code (n > 1).
extern "C" void ReferenceDecipher(std::uint32_t* v, std::uint32_t n, const std::uint32_t key[4]) {
    std::uint32_t y, z, sum;
    std::uint32_t p, rounds, e;
    rounds = 6 + 52 / n;
    sum = rounds * DELTA;
    y = v[0];
    do {
        e = (sum >> 2) & 3;
        for (p = n - 1; p > 0; p--) {
            z = v[p - 1];
            y = v[p] -= MX;
        }
        z = v[n - 1];
        y = v[0] -= MX;
        sum -= DELTA;
    } while (--rounds);
}

const std::string& Cipher() {
    static const std::string cipher = [] {
        std::string plain(kBytes, '\0');
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('a' + i % 26);
        return LuaFramework::Xxtea::Encrypt(plain, kKey);
    }();
    return cipher;
}

void BM_XxteaDecrypt_Ours(benchmark::State& state) {
    const std::string& cipher = Cipher();
    for (auto _ : state) {
        auto plain = LuaFramework::Xxtea::Decrypt(cipher, kKey);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

// The reference works in place on a prepared word array; copying the bytes in is counted, as
// a caller holding bytes has to do it too.
void BM_XxteaDecrypt_ReferenceC(benchmark::State& state) {
    const std::string& cipher = Cipher();
    std::uint32_t k[4];  // the key's bytes, zero-padded (a little-endian host)
    std::memcpy(k, "HtqWmbZorvNe\0\0\0\0", 16);
    std::vector<std::uint32_t> words(cipher.size() / 4);
    for (auto _ : state) {
        std::memcpy(words.data(), cipher.data(), cipher.size());
        ReferenceDecipher(words.data(), static_cast<std::uint32_t>(words.size()), k);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}

} // namespace

BENCHMARK(BM_XxteaDecrypt_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XxteaDecrypt_ReferenceC)->Unit(benchmark::kMillisecond);
