#pragma once
// Zip archives for the content update: counts an archive's entries and extracts its files,
// flat, into one directory (the archive's folders are not reproduced).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Delegate.h"
#include "engine/object/Object.h"

namespace Corvane {

// Static members only. Failures (a missing or unreadable archive, a write error) reach the
// caller as Engine::IOException.
class ZipUtility : public Engine::Object {
    CORVANE_OBJECT(ZipUtility, Engine::Object)
public:
    ZipUtility() = delete;

    // An archive opened once, to be counted and then extracted (on another thread, say) without
    // being read again, so that the count is always that of what is extracted. May be used
    // from several threads.
    class OpenedArchive;
    // Raises as GetZipFileCount does.
    static std::shared_ptr<OpenedArchive> Open(const std::string& zipFile);
    static std::int32_t EntryCount(const OpenedArchive& archive);

    // The number of entries, directory entries included.
    static std::int32_t GetZipFileCount(const std::string& zipFile);

    // Creates targetDir (with its parents) when missing, then writes every entry to targetDir +
    // "/" + the text after the entry name's last "/", overwriting what is there. Entries without
    // such a name (directories), and names that would leave targetDir ("..", "."), write
    // nothing. Several worker threads write the files side by side; the entries of one file
    // name are written one after the other in archive order, so the later of two wins. Each
    // entry is staged in a ".part" file beside its target and renamed into place once complete.
    // callBack runs on the calling thread, once for every entry (written or not) when it is
    // done; the call returns once every worker has ended. A failure (a damaged entry, a write
    // error) is raised once the workers have ended: the failed entry leaves nothing behind,
    // every entry before it in the archive is written, later ones are not started (those
    // already written stay); of several failures the earliest entry's is raised. An exception
    // from callBack stops the extraction at once, every staging file removed, and reaches the
    // caller.
    static void UnZip(const std::string& zipFile, const std::string& targetDir, Engine::Action callBack = {});
    // UnZip of an opened archive.
    static void Extract(const std::shared_ptr<OpenedArchive>& archive, const std::string& targetDir,
                        Engine::Action callBack = {});

    // The name an entry is written under, or "" when the entry writes nothing.
    static std::string OutputName(const std::string& entryName);

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
