// Archives whose entry names collide with the extraction's own ".part" files.
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/ZipUtility.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Corvane::ZipUtility;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The zero passed as the last argument of zip_source_buffer leaves the buffer owned by the caller,
// and libzip reads it only in zip_close. The strings in entries must therefore stay alive and
// unchanged until this returns. A failed ASSERT leaves only this helper, not the test that called
// it.
void MakeZip(const fs::path& path, const Entries& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(archive);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Looks at one level only and keys by bare file name, so a leftover staging file shows up as an
// extra key and fails the comparison.
std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return out;
}

}  // namespace

// Covers both orders of a name and its ".part" twin, then a chain where "x.part.part" stands
// between them. An extraction that staged "x" in "x.part" without checking would overwrite or
// rename away a real entry.
TEST(ZipUtilityHardening, EntriesNamedLikeStagingFilesAreAllKept) {
    const Entries cases[] = {
        {{"x.part", "first"}, {"x", "second"}},
        {{"x", "first"}, {"x.part", "second"}},
        {{"x.part", "first"}, {"x.part.part", "second"}, {"d/x", "third"}},
    };
    for (const auto& entries : cases) {
        CorvaneTest::TempDir dir;
        MakeZip(dir / "in.zip", entries);
        ZipUtility::UnZip((dir / "in.zip").string(), (dir / "out").string());
        std::map<std::string, std::string> expected;
        // Goes through OutputName because the archive holds "d/x" while the flat listing can only
        // report a name without a directory.
        for (const auto& [name, content] : entries) expected[ZipUtility::OutputName(name)] = content;
        EXPECT_EQ(Files(dir / "out"), expected) << entries.front().first << " ... " << entries.back().first;
    }
}
