#pragma once
// Tells whether a bundle file in the user bundle directory holds the bytes its name promises
// (bundle files are named by the MD5 of their bytes) and removes one that does not. What it
// found good is remembered in a record file in that directory, by size and modification time,
// so that an unchanged file is hashed once rather than at every start. Safe to use from several
// threads at once.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Corvane::Service {

class UserBundleVerifier {
public:
    // The record: {"files": {"<hash text>": {"size": bytes, "mtime_ns": modification time}}}.
    static constexpr const char* kRecordFileName = "VerifiedBundles.json";

    explicit UserBundleVerifier(std::string userBundlesDir);

    const std::string& dir() const { return m_dir; }

    // True when dir() + hashText is a file whose MD5 is hashText (32 hexadecimal digits, either
    // case). The file is hashed only when the record does not vouch for it, that is when its
    // size or modification time differs from the last good check. A file that hashes otherwise
    // is removed. A name that is no hash text is never accepted, and never removed.
    bool Check(const std::string& hashText);
    // Writes the record when it changed since it was read or last written, without the entries
    // of files that are gone. The write replaces the file by a rename, so a reader finds the
    // old record or the new one, never a part; a lost or damaged record only costs hashing again.
    void Save();

    static bool IsHashText(const std::string& text);
    // Files hashed by all verifiers of the process so far.
    static std::uint64_t filesHashed();

private:
    struct Seen {
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Seen&) const = default;
    };
    void LoadLocked();
    void ForgetLocked(const std::string& hashText);

    std::string m_dir;
    std::mutex m_lock;
    bool m_loaded = false;  // the record file has been read
    bool m_dirty = false;   // m_good differs from the record file
    std::map<std::string, Seen> m_good;
};

} // namespace Corvane::Service
