#include "assets/UserBundleVerifier.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Ascii.h"
#include "engine/log/Debug.h"
#include "net/Crypto.h"
#include "net/FileIO.h"

namespace Corvane::Service {

namespace {

std::atomic<std::uint64_t> s_filesHashed{0};

struct FileStat {
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
};

// Size and modification time from one look, so that the two belong together; nothing when
// there is no regular file.
std::optional<FileStat> StatFile(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStat{static_cast<std::int64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The MD5 of a file as 32 lower-case hex digits, read in pieces (bundles can be large);
// nothing when it cannot be read to the end.
std::optional<std::string> Md5OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Crypto::Md5Hasher hasher;
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0) hasher.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) return std::nullopt;
    const Crypto::Md5Digest digest = hasher.Final();
    return Crypto::Hex(digest.data(), digest.size(), false);
}

} // namespace

UserBundleVerifier::UserBundleVerifier(std::string userBundlesDir) : m_dir(std::move(userBundlesDir)) {}

bool UserBundleVerifier::IsHashText(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::uint64_t UserBundleVerifier::filesHashed() { return s_filesHashed.load(std::memory_order_relaxed); }

bool UserBundleVerifier::Check(const std::string& hashText) {
    if (!IsHashText(hashText)) return false;
    const std::string path = m_dir + hashText;
    const std::optional<FileStat> before = StatFile(path);
    if (!before) {
        std::lock_guard lock(m_lock);
        ForgetLocked(hashText);
        return false;
    }
    const Seen seen{before->size, before->mtimeNs};
    {
        std::lock_guard lock(m_lock);
        LoadLocked();
        if (auto it = m_good.find(hashText); it != m_good.end() && it->second == seen) return true;
    }

    // Hashed without the lock: other checks go on meanwhile.
    s_filesHashed.fetch_add(1, std::memory_order_relaxed);
    const std::optional<std::string> md5 = Md5OfFile(path);
    if (md5 && *md5 == Engine::Ascii::ToLower(hashText)) {
        // The look taken before hashing is what is recorded: a file changed while it was read
        // no longer matches it and is hashed again next time.
        std::lock_guard lock(m_lock);
        m_good.insert_or_assign(hashText, seen);
        m_dirty = true;
        return true;
    }
    if (!md5) {
        // Unreadable now (perhaps for a moment): not vouched for, but not removed either.
        Engine::Debug::LogWarning("The bundle file " + path + " could not be read to check its bytes");
    } else {
        Engine::Debug::LogWarning("The bundle file " + path +
                                  " does not hold the bytes its name promises (their MD5 is " + *md5 +
                                  "); it is removed");
        // Only the file that was hashed: one put in its place meanwhile is left for its own check.
        if (const auto now = StatFile(path); now && now->size == before->size && now->mtimeNs == before->mtimeNs) {
            try {
                FileIO::Remove(path);
            } catch (const std::exception& e) {
                Engine::Debug::LogWarning(std::string("The damaged bundle file could not be removed: ") + e.what());
            }
        }
    }
    std::lock_guard lock(m_lock);
    ForgetLocked(hashText);
    return false;
}

void UserBundleVerifier::Save() {
    std::lock_guard lock(m_lock);
    if (!m_dirty) return;
    nlohmann::json files = nlohmann::json::object();
    for (auto it = m_good.begin(); it != m_good.end();) {
        if (!StatFile(m_dir + it->first)) {
            it = m_good.erase(it);
            continue;
        }
        files[it->first] = {{"size", it->second.size}, {"mtime_ns", it->second.mtimeNs}};
        ++it;
    }
    try {
        FileIO::WriteReplacing(m_dir + kRecordFileName, nlohmann::json{{"files", files}}.dump());
        m_dirty = false;
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("The record of verified bundles could not be written: ") + e.what());
    }
}

void UserBundleVerifier::LoadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    const std::string path = m_dir + kRecordFileName;
    if (!StatFile(path)) return;
    try {
        const nlohmann::json doc = nlohmann::json::parse(FileIO::ReadAll(path));
        for (const auto& [name, entry] : doc.at("files").items())
            if (IsHashText(name))
                m_good.insert_or_assign(name, Seen{entry.at("size").get<std::int64_t>(),
                                                   entry.at("mtime_ns").get<std::int64_t>()});
    } catch (const std::exception& e) {
        // Nothing it says can be trusted: every file is hashed again and the record rewritten.
        Engine::Debug::LogWarning("The record of verified bundles " + path + " is damaged (" + e.what() +
                                  "); the bundles are checked afresh");
        m_good.clear();
        m_dirty = true;
    }
}

void UserBundleVerifier::ForgetLocked(const std::string& hashText) {
    LoadLocked();
    if (m_good.erase(hashText)) m_dirty = true;
}

} // namespace Corvane::Service
