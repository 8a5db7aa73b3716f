/*
 * Reads facts about the machine from POSIX calls, the standard library and the machine-id files.
 * Each query asks the system anew and has a fallback value, so callers get no error to handle.
 */
#include "engine/native/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <thread>

namespace Engine {

namespace {

// A file that cannot be opened gives an empty string, which lets the caller try its next source.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// FNV-1a over 128 bits: stable across runs and builds, unlike std::hash.
std::string Fnv128Hex(const std::string& text) {
    unsigned __int128 hash = (static_cast<unsigned __int128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
    const unsigned __int128 prime = (static_cast<unsigned __int128>(0x0000000001000000ull) << 64) | 0x000000000000013Bull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= prime;
    }
    static const char* digits = "0123456789abcdef";
    std::string out(32, '0');
    // Fills from the right, lowest four bits first: a hash ending in 0x2f puts 'f' at index 31 and
    // '2' at index 30.
    for (int i = 31; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[static_cast<unsigned>(hash & 0xF)];
        hash >>= 4;
    }
    return out;
}

} // namespace

std::string SystemInfo::deviceUniqueIdentifier() {
    // The machine id is meant to stay private to the machine: only a digest of it leaves.
    std::string id = FirstLine("/etc/machine-id");
    if (id.empty()) id = FirstLine("/var/lib/dbus/machine-id");
    if (id.empty()) id = deviceName();
    return Fnv128Hex("corvane-device:" + id);
}

std::string SystemInfo::deviceModel() {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string("unknown");
}

std::string SystemInfo::deviceName() {
    std::array<char, 256> name{};
    // The last byte is held back and stays zero, so even a name cut at 255 bytes is terminated.
    if (gethostname(name.data(), name.size() - 1) != 0) return "localhost";
    return name.data();
}

std::string SystemInfo::operatingSystem() {
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

int SystemInfo::processorCount() {
    unsigned n = std::thread::hardware_concurrency();
    // The standard allows 0 for an unknown count; callers get at least 1.
    return n ? static_cast<int>(n) : 1;
}

int SystemInfo::systemMemorySize() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Multiplies in 64 bits before dividing: 4194304 pages of 4096 bytes are 17179869184 bytes,
    // which gives 16384.
    return static_cast<int>(static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024));
}

} // namespace Engine
