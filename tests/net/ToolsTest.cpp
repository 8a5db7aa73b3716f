/*
 * Compares MD5 helpers with known digests and with each other, lists files below a directory, and
 * exercises helpers for components and transforms. The digest tests tie the short, full and file
 * forms together, so a change to one form shows up against another. The listing tests share a
 * fixture tree built around names ending in ".meta" and cover both filling a fresh result and
 * adding to an earlier one. The scene test builds a small parent-child chain and looks components
 * up by path.
 */
#include "net/Tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/base/Exceptions.h"
#include "net/FileUtils.h"
#include "support/Recorder.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::Tools;

TEST(Tools, MD5FileDigestsTheWholeFileAndGivesItsSize) {
    CorvaneTest::TempDir tmp;
    // Starts at a value no file can have, so a call that leaves the size unset is noticed.
    std::int64_t size = -1;
    EXPECT_EQ(Tools::MD5File(tmp.Write("abc", "abc").string(), size), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(Tools::MD5File(tmp.Write("empty", "").string(), size), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(size, 0);
    // Longer than one read: 3 MiB and a bit of a repeated pattern.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The first term repeats every 256 bytes; the shifted one adds 1 for each 4096-byte block.
    // Byte 0 is 0 and byte 4096 is 1, so a block read twice in place of the next one changes the
    // digest.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 12));
    const std::string bigPath = tmp.Write("big", big).string();
    EXPECT_EQ(Tools::MD5File(bigPath, size), Corvane::FileUtils::GetMD5HashFromFile(bigPath, INT32_MAX));
    EXPECT_EQ(size, static_cast<std::int64_t>(big.size()));

    // On POSIX systems a directory can be opened and fails only when it is read, so the two paths
    // reach the error at different points.
    for (const fs::path& bad : {tmp / "missing", tmp.path()}) {
        // The message is checked as well as the type, hence the try block; FAIL ends the test if
        // nothing is thrown.
        try {
            Tools::MD5File(bad.string(), size);
            FAIL() << bad;
        } catch (const Engine::Exception& e) {
            EXPECT_THAT(e.what(), testing::StartsWith("md5file() fail, error:")) << bad;
        }
    }
}

TEST(Tools, ShortDigestIsTheMiddleOfTheFullOne) {
    for (const std::string text : {"", "abc", "The quick brown fox", "Version=1.2.30"}) {
        std::string shortDigest = Tools::MD5String(text);
        std::string full = Tools::Md5Sum(text);
        // Sizes are settled first because substr(8, 16) below throws on a text shorter than 8
        // characters.
        ASSERT_EQ(shortDigest.size(), 16u);
        ASSERT_EQ(full.size(), 32u);
        EXPECT_TRUE(std::all_of(shortDigest.begin(), shortDigest.end(),
                                [](char c) { return std::isdigit(c) || (c >= 'A' && c <= 'F'); }));
        std::string lower = shortDigest;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
        EXPECT_EQ(full.substr(8, 16), lower) << text;  // characters 9 to 24 counting from 1
    }
    // Taking the first eight characters "90015098" and the last eight "28e17f72" off the full
    // digest leaves "3cd24fb0d6963f7d", which the short form gives in upper case.
    EXPECT_EQ(Tools::MD5String("abc"), "3CD24FB0D6963F7D");
    EXPECT_EQ(Tools::Md5Sum("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Tools, Md5SumDigestsTheAsciiFormOfTheText) {
    // Each character outside ASCII is one "?", whatever its UTF-8 length.
    const std::pair<std::string, std::string> rows[] = {
        {"é", "?"}, {"中文a", "??a"}, {"😀!", "?!"}, {std::string("\xff" "a"), "?a"}};
    // The emoji takes four UTF-8 bytes and two UTF-16 units yet counts as one character. The byte
    // 0xff, which is never valid UTF-8, also becomes one "?".
    for (const auto& [text, ascii] : rows) EXPECT_EQ(Tools::Md5Sum(text), Tools::Md5Sum(ascii)) << ascii;
    // The short digest takes the UTF-8 bytes as they are.
    EXPECT_NE(Tools::MD5String("é"), Tools::MD5String("?"));
}

// The names probe the ".meta" rule: ".meta" is nothing but the suffix and is left out, while
// "other.META" differs in case and is listed. "metas" holds just a meta file and "empty" holds
// nothing, which the directory map tells apart.
class ToolsListingTest : public ::testing::Test {
protected:
    ToolsListingTest() {
        m_tmp.Write("root/top.lua", "");
        m_tmp.Write("root/top.lua.meta", "");
        m_tmp.Write("root/.meta", "");
        m_tmp.Write("root/other.META", "");
        m_tmp.Write("root/sub/one.png", "");
        m_tmp.Write("root/sub/deeper/two.txt", "");
        m_tmp.Write("root/metas/only.meta", "");
        fs::create_directories(m_tmp / "root/empty");
    }
    std::string root() const { return (m_tmp / "root").string(); }
    CorvaneTest::TempDir m_tmp;
};

TEST_F(ToolsListingTest, RecursiveFilePathListsOwnFilesFirstAndNoMetaFiles) {
    // The old element has to vanish: without a third argument the call clears the list before
    // filling it.
    std::vector<std::string> files{"stale"};
    Tools::RecursiveFilePath(root(), files);
    const std::string r = root();
    EXPECT_THAT(files, testing::UnorderedElementsAre(r + "/top.lua", r + "/other.META", r + "/sub/one.png",
                                                     r + "/sub/deeper/two.txt"));
    // Gives a file's index in the list. Order is compared between levels, since the order inside
    // one directory is left open.
    auto at = [&](const std::string& f) { return std::find(files.begin(), files.end(), f) - files.begin(); };
    EXPECT_LT(std::max(at(r + "/top.lua"), at(r + "/other.META")), at(r + "/sub/one.png"));
    EXPECT_LT(at(r + "/sub/one.png"), at(r + "/sub/deeper/two.txt"));

    Tools::RecursiveFilePath(r + "/sub", files, false);  // later runs add on
    // The four files of the first run plus the two below "sub", which are now in the list twice:
    // nothing removes duplicates.
    EXPECT_EQ(files.size(), 6u);
    EXPECT_THROW(Tools::RecursiveFilePath(r + "/none", files), Engine::IOException);
}

TEST_F(ToolsListingTest, RecursiveDirFilePathMapsDirectoriesThatHoldFiles) {
    std::map<std::string, std::vector<std::string>> dirs{{"stale", {}}};
    const std::string r = root() + "/";  // keys keep the path as it was passed
    Tools::RecursiveDirFilePath(r, dirs);
    // "metas" keeps a key with an empty list because it does hold a file, though a meta one;
    // "empty" gets no key. The old "stale" key is gone, and the slash ending the root is not
    // doubled in the file paths.
    EXPECT_THAT(dirs, testing::UnorderedElementsAre(
                          testing::Pair(r, testing::UnorderedElementsAre(r + "top.lua", r + "other.META")),
                          testing::Pair(r + "sub", testing::ElementsAre(r + "sub/one.png")),
                          testing::Pair(r + "sub/deeper", testing::ElementsAre(r + "sub/deeper/two.txt")),
                          testing::Pair(r + "metas", testing::IsEmpty())));
}

TEST(Tools, SceneObjectHelpers) {
    CorvaneTest::SteppedPlayer player;
    using CorvaneTest::Recorder;
    auto root = Engine::GameObject::Create("root");
    auto child = Engine::GameObject::Create("child");
    child->transform()->SetParent(root->transform());
    auto leaf = Engine::GameObject::Create("leaf");
    leaf->transform()->SetParent(child->transform());

    // The leaf has no Recorder yet, so this call has to add one and return it.
    auto added = Tools::GetComponentSafe<Recorder>(leaf);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Tools::GetComponentSafe<Recorder>(leaf), added);  // found, not added again
    EXPECT_EQ(leaf->GetComponents<Recorder>().size(), 1u);

    EXPECT_EQ(Tools::Get<Recorder>(root, "child/leaf"), added);
    EXPECT_EQ(Tools::Get<Recorder>(root, "child"), nullptr);        // no such component
    EXPECT_EQ(Tools::Get<Recorder>(root, "child/none"), nullptr);   // no such child
    // A null object gives null instead of an error, just like a missing child or component.
    EXPECT_EQ(Tools::Get<Recorder>(Engine::Ref<Engine::GameObject>(), "child"), nullptr);

    Engine::Transform* t = child->transform();
    // All three values are moved off their defaults first; otherwise a Reset that skipped one
    // would still pass.
    t->set_localPosition({1, 2, 3});
    t->set_localScale({2, 2, 2});
    t->set_localEulerAngles({0, 90, 0});
    Tools::Reset(t);
    EXPECT_EQ(t->localPosition(), Engine::Vector3::zero());
    EXPECT_EQ(t->localScale(), Engine::Vector3::one());
    EXPECT_EQ(t->localRotation(), Engine::Quaternion::identity());
}

} // namespace
