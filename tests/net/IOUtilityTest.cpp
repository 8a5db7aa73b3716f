/*
 * Copies directory trees and runs small file and path helpers on real files in a temporary
 * directory, then compares what is on disk with what was expected. The copy tests share a fixture
 * that builds a source tree under "res"; they copy from it to sibling paths and check the names
 * and contents that arrive. The operations test is one sequence in which later steps use what
 * earlier ones left behind, so its order matters. The parent-directory test is a plain table of
 * texts.
 */
#include "net/IOUtility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Exceptions.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::IOUtility;
using Corvane::SearchOption;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below `dir`, as paths relative to it.
std::vector<std::string> Tree(const fs::path& dir) {
    std::vector<std::string> out;
    // The iterator promises no order, so callers have to compare the result without regard to
    // order. It throws if `dir` does not exist.
    for (auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    return out;
}

// GoogleTest constructs a new fixture for each test, so a test may change the source tree without
// affecting another.
class IOUtilityCopyDirTest : public ::testing::Test {
protected:
    IOUtilityCopyDirTest() {
        m_tmp.Write("res/a.lua", "a");
        m_tmp.Write("res/a.lua.meta", "m");
        m_tmp.Write("res/ui/b.lua", "b");
        m_tmp.Write("res/ui/c.png", "c");
        // The source's name again deeper down: part of the file's place, not to be cut out.
        m_tmp.Write("res/x/res/d.lua", "d");
    }
    std::string src() const { return (m_tmp / "res").string(); }
    std::string out() const { return (m_tmp / "out").string(); }
    CorvaneTest::TempDir m_tmp;
};

TEST_F(IOUtilityCopyDirTest, CopiesMatchingFilesThatTheFilterTakes) {
    const struct {
        const char* pattern;
        SearchOption option;
        bool skipUi;
        std::vector<std::string> expected;
    } rows[] = {
        {"*.lua", SearchOption::AllDirectories, false, {"a.lua", "ui/b.lua", "x/res/d.lua"}},
        {"*.lua", SearchOption::TopDirectoryOnly, false, {"a.lua"}},
        {"*.*", SearchOption::AllDirectories, true, {"a.lua", "a.lua.meta", "x/res/d.lua"}},
        {"?.png", SearchOption::AllDirectories, false, {"ui/c.png"}},
        {"*", SearchOption::AllDirectories, false, {"a.lua", "a.lua.meta", "ui/b.lua", "ui/c.png", "x/res/d.lua"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        // Without this, files copied by an earlier row would still be there and show up as extra
        // names.
        fs::remove_all(out());
        IOUtility::FileFilter filter;
        // When skipUi is false the filter stays an empty std::function, and the rows expect that
        // to take every file the pattern matches.
        if (row.skipUi) filter = [](const std::string& path) { return path.find("/ui/") == std::string::npos; };
        IOUtility::CopyDir(src(), out() + "/", row.pattern, row.option, filter);
        EXPECT_THAT(Tree(out()), testing::UnorderedElementsAreArray(row.expected));
    }
    // Reads what the last row left behind; its pattern copies the whole tree.
    EXPECT_EQ(ReadFile(m_tmp / "out/x/res/d.lua"), "d");
}

TEST_F(IOUtilityCopyDirTest, DestinationIsPutInFrontAsItIsAndOverwrites) {
    // The listed paths go on with "/name", so destDir + that path with no separator added.
    IOUtility::CopyDir(src(), out(), "a.lua", SearchOption::TopDirectoryOnly);
    EXPECT_EQ(ReadFile(m_tmp / "out/a.lua"), "a");
    // With the slash already part of the source, the rest of the listed path is "a.lua", so "out-"
    // in front of it names the file "out-a.lua" beside "out", not a file in a directory.
    IOUtility::CopyDir(src() + "/", out() + "-", "a.lua", SearchOption::TopDirectoryOnly);
    EXPECT_EQ(ReadFile(m_tmp / "out-a.lua"), "a");

    m_tmp.Write("res/a.lua", "changed");
    // "out/a.lua" still holds "a" from the first copy, so reading "changed" proves that an
    // existing file is replaced.
    IOUtility::CopyDir(src(), out(), "a.lua");
    EXPECT_EQ(ReadFile(m_tmp / "out/a.lua"), "changed");
    EXPECT_THROW(IOUtility::CopyDir((m_tmp / "none").string(), out(), "*.*"), Engine::IOException);
}

TEST(IOUtility, FileAndDirectoryOperations) {
    CorvaneTest::TempDir tmp;
    const std::string file = tmp.Write("d/f.txt", "f").string();
    const std::string dir = (tmp / "d").string();
    EXPECT_TRUE(IOUtility::ExistFile(file));
    EXPECT_FALSE(IOUtility::ExistFile(dir));
    EXPECT_TRUE(IOUtility::ExistDir(dir));
    EXPECT_FALSE(IOUtility::ExistDir(file));

    EXPECT_THROW(IOUtility::DeleteFile(dir), Engine::IOException);  // a directory is not deleted as a file
    IOUtility::DeleteFile(file);
    EXPECT_FALSE(fs::exists(file));
    IOUtility::DeleteFile(file);  // already gone: no error
    // Unlike DeleteFile, this must not throw for a directory, and the directory has to stay.
    IOUtility::DeleteFileSafe(dir);
    EXPECT_TRUE(fs::is_directory(dir));

    const std::string deep = (tmp / "a/b/c.txt").string();
    IOUtility::CheckFileDir(deep);
    EXPECT_TRUE(fs::is_directory(tmp / "a/b"));
    // An ofstream creates no directories, so this write depends on CheckFileDir having made "a/b".
    std::ofstream(deep) << "c";
    // Clearing takes away the subdirectory "b" with its file but keeps "a" itself.
    IOUtility::ClearDir((tmp / "a").string());
    EXPECT_TRUE(fs::is_empty(tmp / "a"));
    IOUtility::DeleteDir((tmp / "a").string());
    EXPECT_FALSE(fs::exists(tmp / "a"));
    // The directory is already gone, and a second delete must pass without an exception.
    IOUtility::DeleteDir((tmp / "a").string());
    IOUtility::CreateDir((tmp / "n/e/w").string());
    // The directory exists by now, so this shows that checking an existing one does no harm.
    IOUtility::CheckDir((tmp / "n/e/w").string());
    EXPECT_TRUE(fs::is_directory(tmp / "n/e/w"));
}

TEST(IOUtility, GetFileDir) {
    const std::pair<const char*, const char*> rows[] = {
        {"a/b/c.txt", "a/b"}, {"/root.txt", "/"}, {"c.txt", ""}, {"a/b/", "a/b"}, {"", ""}};
    for (const auto& [path, dir] : rows) EXPECT_EQ(IOUtility::GetFileDir(path), dir) << path;
}

} // namespace
