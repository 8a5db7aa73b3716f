#pragma once
// Zip archives for the content update: counts an archive's entries and extracts its files,
// flat, into one directory (the archive's folders are not reproduced).
#include <cstdint>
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

    // The number of entries, directory entries included.
    static std::int32_t GetZipFileCount(const std::string& zipFile);

    // Creates targetDir (with its parents) when missing, then writes every entry, in archive
    // order, to targetDir + "/" + the text after the entry name's last "/", overwriting what
    // is there: the later of two entries with the same file name wins. Entries without such a
    // name (directories), and names that would leave targetDir ("..", "."), write nothing.
    // callBack runs once after every entry, written or not. On a failure the extraction stops
    // and the files already written stay.
    static void UnZip(const std::string& zipFile, const std::string& targetDir, Engine::Action callBack = {});

    // The name an entry is written under, or "" when the entry writes nothing.
    static std::string OutputName(const std::string& entryName);

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
