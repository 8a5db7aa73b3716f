/*
 * Subscribes to the engine's log on construction, stores a copy of each line it is handed and
 * unsubscribes on destruction. The queries search a snapshot taken under the lock, so lines may
 * arrive from another thread meanwhile.
 */
#pragma once
// Captures what the host's log receives while it lives.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/Debug.h"

namespace CorvaneTest {

struct LogLine {
    Engine::LogType type;
    std::string message;
};

class LogCapture {
public:
    LogCapture() {
        // The callback keeps this object's address, so the object must not be copied or moved
        // while subscribed. The text is copied into an owned string because a view says nothing
        // about how long its characters last.
        m_handle = Engine::Debug::Subscribe([this](Engine::LogType t, std::string_view m, std::string_view) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(LogLine{t, std::string(m)});
        });
    }
    ~LogCapture() { Engine::Debug::Unsubscribe(m_handle); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        // The lock is already released here: the loop walks the temporary copy, which lives until
        // the loop ends.
        for (auto& l : Lines()) out.push_back(l.message);
        return out;
    }
    // Exact line present (at any level, or at the given level).
    bool Has(std::string_view message) const {
        for (auto& l : Lines())
            if (l.message == message) return true;
        return false;
    }
    bool Has(Engine::LogType type, std::string_view message) const {
        for (auto& l : Lines())
            if (l.type == type && l.message == message) return true;
        return false;
    }
    // Matches part of a line at any level; an empty fragment matches as soon as one line exists.
    bool Contains(std::string_view fragment) const {
        for (auto& l : Lines())
            if (l.message.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::size_t Count(Engine::LogType type) const {
        std::size_t n = 0;
        for (auto& l : Lines())
            if (l.type == type) ++n;
        return n;
    }
    // Forgets the lines so far but stays subscribed, so a test can check one phase at a time.
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
    std::uint64_t m_handle;
};

} // namespace CorvaneTest
