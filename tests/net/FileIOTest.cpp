// The sync and move primitives the durable writes are built from.
#include "net/FileIO.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/base/Exceptions.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::FileIO;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The empty braces build the end-of-stream iterator. A file that cannot be opened reads as an
    // empty string, so a wrong path shows up as a content mismatch.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileIO, SyncsReachFilesAndDirectoriesAndNameWhatIsMissing) {
    CorvaneTest::TempDir dir;
    const fs::path file = dir.Write("a/f.txt", "bytes");
    EXPECT_NO_THROW(FileIO::SyncFile(file.string()));
    EXPECT_NO_THROW(FileIO::SyncDirectory((dir / "a").string()));
    EXPECT_NO_THROW(FileIO::SyncDirectory(""));  // the current directory
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // fsync on a pipe fails with EINVAL because there is no storage behind it, and Sync has to
    // take that result as success.
    EXPECT_NO_THROW(FileIO::Sync(fds[1], "pipe"));  // nothing to sync is no failure
    ::close(fds[0]);
    ::close(fds[1]);

    const std::string missing = (dir / "none").string();
    try {
        FileIO::SyncFile(missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const Engine::IOException& e) {
        // The quotes are part of the check: the message must hold the whole path as given, not
        // just its last component.
        EXPECT_NE(std::string(e.what()).find("'" + missing + "'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(FileIO::SyncDirectory(missing), Engine::IOException);
    EXPECT_THROW(FileIO::SyncDirectory(file.string()), Engine::IOException);  // not a directory
}

TEST(FileIO, MoveReplacingPutsTheFileInTheTargetsPlace) {
    CorvaneTest::TempDir dir;
    const fs::path from = dir.Write("new.bin", "new");
    const fs::path to = dir.Write("sub/old.bin", "old");
    FileIO::MoveReplacing(from.string(), to.string());
    EXPECT_EQ(ReadAll(to), "new");
    EXPECT_FALSE(fs::exists(from));
    // The first move used up the source, so this one has to fail. The target must still read "new"
    // afterwards: a failed move may not clear it first.
    EXPECT_THROW(FileIO::MoveReplacing(from.string(), to.string()), Engine::IOException);
    EXPECT_EQ(ReadAll(to), "new");
}

} // namespace
