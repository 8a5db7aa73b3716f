#pragma once
// Keeps newly installed content on trial until its main script has started. Every boot that
// takes the version on trial is counted before anything of it runs; a boot after
// kBootsOnTrial of them that never got as far as a started main script goes back to the version
// installed before it, and that version is remembered as rejected. The state lives in a small
// record in the user bundle directory, replaced whole on every change.
//
// A boot is one asset service (AssetService::Init): its first version reconciliation that takes
// the version on trial counts; a Restart in the same run that takes it again does not.
#include <optional>
#include <string>
#include <string_view>

namespace Corvane::Service {

class ContentTrial {
public:
    // Boots a new version may take without starting its main script; the next one goes back.
    static constexpr int kBootsOnTrial = 2;
    // The record's file name in the user bundle directory.
    static constexpr const char* kRecordFile = "ContentTrial.json";

    // Version texts as "os.channel.main.sub" in their plain decimal form.
    struct Record {
        std::string version;   // the installed version the record is about
        std::string previous;  // what to go back to while `version` is on trial
        int boots = 0;         // boots that took `version` while it was on trial
        bool passed = false;   // `version`'s main script has started
        std::string rejected;  // a version that failed its trial; not to be installed again
        bool operator==(const Record&) const = default;
    };

    // Why and where the installed version is left.
    struct GoBack {
        std::string to;   // the version text to write back to Version.txt
        std::string why;  // "did not start its main script in 2 boots in a row", ...
    };

    // Reads the record of the user bundle directory `dir` (ending in "/"); a missing record
    // reads as none, a damaged one too (with a warning).
    void Load(const std::string& dir);

    // The version reconciliation took the installed version `version` (its manifest bundle is
    // there). Starts its trial when it is new, counts this boot, and answers where to go back
    // to when it has used up its boots or was rejected before; the record already says so then.
    // `packageVersion` is what to go back to when nothing else is known.
    std::optional<GoBack> InstalledVersionTaken(const std::string& version, const std::string& packageVersion);
    // The reconciliation stayed on the package's content: nothing is on trial.
    void PackageVersionTaken() { m_onTrial = false; }

    // The main script has started on `version`. When that ends its trial, answers the version
    // kept beside it (the one it could have gone back to); otherwise nothing.
    std::optional<std::string> MainStarted(const std::string& version);

    bool onTrial() const { return m_onTrial; }
    const Record& record() const { return m_record; }
    bool IsRejected(std::string_view version) const { return !version.empty() && version == m_record.rejected; }

    // Nothing for a missing file or one that is not a record.
    static std::optional<Record> ReadRecord(const std::string& path);
    // Replaces the file whole (a write cut short leaves the old record).
    static void WriteRecord(const std::string& path, const Record& record);

private:
    void Save() const;

    std::string m_dir;
    Record m_record;
    bool m_onTrial = false;
    std::string m_counted;  // the version whose boot this run has counted already
};

} // namespace Corvane::Service
