/*
 * Decides whether an installed content version may run, using a small JSON record that survives
 * between runs. Load comes first, since it sets the directory Save writes to;
 * InstalledVersionTaken then counts the boot or answers where to go back to, and MainStarted
 * closes the trial. m_record is the persistent state, while m_onTrial and m_counted belong to this
 * run only. Failure to read or write the record is logged and does not stop the content.
 */
#include "assets/ContentTrial.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/log/Debug.h"
#include "net/FileIO.h"

namespace Corvane::Service {

namespace {

// A missing key succeeds and leaves out unchanged; only a value of another type makes the record
// damaged.
bool ReadString(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

std::optional<ContentTrial::Record> ContentTrial::ReadRecord(const std::string& path) {
    if (!FileIO::IsFile(path)) return std::nullopt;
    std::string text;
    try {
        text = FileIO::ReadAll(path);
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("The content trial record cannot be read: ") + e.what());
        return std::nullopt;
    }
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    Record r;
    bool ok = j.is_object() && ReadString(j, "version", r.version) && ReadString(j, "previous", r.previous) &&
              ReadString(j, "rejected", r.rejected);
    if (ok) {
        auto boots = j.find("boots");
        auto passed = j.find("passed");
        // Unlike the texts, these two keys are required, because a trial cannot be judged without
        // them.
        ok = boots != j.end() && boots->is_number_integer() && passed != j.end() && passed->is_boolean();
        if (ok) {
            const auto n = boots->get<std::int64_t>();
            // Clamped while still 64 bits wide, so the narrowing cannot overflow: -1 becomes 0 and
            // 99 becomes 2.
            r.boots = n < 0 ? 0 : n > kBootsOnTrial ? kBootsOnTrial : static_cast<int>(n);
            r.passed = passed->get<bool>();
        }
    }
    if (!ok) {
        Engine::Debug::LogWarning("The content trial record " + path + " is damaged; it is started afresh");
        return std::nullopt;
    }
    return r;
}

void ContentTrial::WriteRecord(const std::string& path, const Record& r) {
    nlohmann::json j = {{"version", r.version}, {"previous", r.previous}, {"boots", r.boots},
                        {"passed", r.passed},   {"rejected", r.rejected}};
    FileIO::WriteReplacing(path, j.dump() + "\n");
}

void ContentTrial::Load(const std::string& dir) {
    m_dir = dir;
    // m_counted is left alone, so loading again in the same run does not make a boot count twice.
    m_record = ReadRecord(dir + kRecordFile).value_or(Record{});
}

void ContentTrial::Save() const {
    // Without its record the trial cannot count; the content still runs.
    try {
        WriteRecord(m_dir + kRecordFile, m_record);
    } catch (const std::exception& e) {
        Engine::Debug::LogWarning(std::string("The content trial record cannot be written: ") + e.what());
    }
}

std::optional<ContentTrial::GoBack> ContentTrial::InstalledVersionTaken(const std::string& version,
                                                                        const std::string& packageVersion) {
    m_onTrial = false;
    // Where to go: the version the record trusts, else the package's.
    auto target = [&](const std::string& candidate) {
        // A candidate equal to the version being left is no way back, so the package's version
        // replaces it.
        return candidate.empty() || candidate == version ? packageVersion : candidate;
    };
    // The record is written first: a run that ends before Version.txt is rewritten finds the
    // version rejected and goes back all the same.
    auto goBack = [&](std::string to, std::string why) {
        // The target is recorded as passed, so taking it next starts no new trial.
        m_record = Record{.version = to, .previous = {}, .boots = 0, .passed = true, .rejected = version};
        Save();
        return GoBack{std::move(to), std::move(why)};
    };

    // Checked before anything else, so a rejected version that turns up again is left without
    // using further boots.
    if (IsRejected(version))
        return goBack(target(m_record.passed ? m_record.version : m_record.previous),
                      "failed its trial before");
    if (m_record.version == version && m_record.passed) return std::nullopt;
    if (m_record.version != version) {
        // A new version: what it may go back to is the last one that passed (or, while another
        // was still on trial, what that one could go back to).
        std::string previous = target(m_record.passed ? m_record.version : m_record.previous);
        m_record = Record{.version = version, .previous = std::move(previous), .boots = 0, .passed = false,
                          .rejected = m_record.rejected};
    }
    m_onTrial = true;
    // Must stay ahead of the limit test: on the second boot the count is already 2, and a Restart
    // in that run would otherwise go back at once.
    if (m_counted == version) return std::nullopt;
    // The first boot stores 1 and the second 2; the third finds 2 and goes back without being
    // counted.
    if (m_record.boots >= kBootsOnTrial) {
        m_onTrial = false;
        return goBack(target(m_record.previous),
                      fmt::format("did not start its main script in {0} boots in a row", kBootsOnTrial));
    }
    ++m_record.boots;
    m_counted = version;
    // Saved before returning, so the boot stays counted even if the content then ends the run.
    Save();
    Engine::Debug::Log(fmt::format("Content {0} is on trial: boot {1} of {2} before its main script has started "
                                   "(content {3} is kept to go back to)",
                                   version, m_record.boots, kBootsOnTrial, m_record.previous));
    return std::nullopt;
}

std::optional<std::string> ContentTrial::MainStarted(const std::string& version) {
    // Start reports for a version not on trial, or repeated after the trial closed, change
    // nothing.
    if (!m_onTrial || m_record.version != version) return std::nullopt;
    m_onTrial = false;
    m_record.passed = true;
    Save();
    Engine::Debug::Log(fmt::format("Content {0} passed its trial: its main script started", version));
    return m_record.previous;
}

} // namespace Corvane::Service
