/*
 * Reads a small bundle manifest from its document form and queries names, dependencies and hashes.
 * The dependency graph holds two cycles and a name without an entry, so the walk over all
 * dependencies has to stop by itself. A last test writes the manifest out and reads it back,
 * comparing answers rather than text.
 */
#include <gtest/gtest.h>

#include "engine/bundles/AssetBundleManifest.h"
#include "engine/reflect/Document.h"

using namespace Engine;

namespace {

Ref<AssetBundleManifest> Manifest() {
    // a -> b, c; b -> d, a (a cycle back to a); c -> d, x (x is not in the manifest); d -> c.
    auto obj = CreateFromDocument(R"({"type": "AssetBundleManifest", "fields": {"bundles": [
        {"name": "a", "hash": "0123456789ABCDEF0123456789abcdef", "dependencies": ["b", "c"]},
        {"name": "b", "hash": "00000000000000000000000000000001", "dependencies": ["d", "a"]},
        {"name": "c", "hash": "not a hash", "dependencies": ["d", "x"]},
        {"name": "d", "hash": "00000000000000000000000000000002", "dependencies": ["c"]},
        {"name": "e", "hash": "00000000000000000000000000000003"}]}})",
                                  "AssetBundleManifest");
    // The document reader returns a plain Object; the cast gives null if it built another type,
    // which callers catch with ASSERT_NE.
    return std::dynamic_pointer_cast<AssetBundleManifest>(obj);
}

using Names = std::vector<std::string>;

}  // namespace

TEST(AssetBundleManifest, LoadsFromItsDocumentForm) {
    auto m = Manifest();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "AssetBundleManifest");
    EXPECT_EQ(m->GetAllAssetBundles(), (Names{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(m->GetDirectDependencies("b"), (Names{"d", "a"}));
    // "e" has no "dependencies" key and "zz" on the next line has no entry; both give an empty
    // list.
    EXPECT_TRUE(m->GetDirectDependencies("e").empty());
    EXPECT_TRUE(m->GetDirectDependencies("zz").empty());
}

// For "a" the walk goes to b, then d, then c. There d is already seen and x is new; back in b, "a"
// is the bundle asked for and is left out. That gives b, d, c, x.
TEST(AssetBundleManifest, AllDependenciesAreDepthFirstEachOnceWithoutTheBundle) {
    auto m = Manifest();
    struct Case {
        const char* bundle;
        Names expected;
    } cases[] = {
        {"a", {"b", "d", "c", "x"}},
        {"b", {"d", "c", "x", "a"}},
        {"c", {"d", "x"}},
        {"d", {"c", "x"}},
        {"e", {}},
        {"unknown", {}},
        {"A", {}},  // names are exact
    };
    for (const auto& c : cases) EXPECT_EQ(m->GetAllDependencies(c.bundle), c.expected) << c.bundle;
}

TEST(AssetBundleManifest, HashesParseAndUnknownOrBadOnesAreZero) {
    auto m = Manifest();
    // Upper-case digits are accepted on input and come out in lower case.
    EXPECT_EQ(m->GetAssetBundleHash("a").ToString(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(m->GetAssetBundleHash("d").ToString(), "00000000000000000000000000000002");
    // Text that is no hash does not fail the whole document; it reads as the same invalid value an
    // unknown bundle gives.
    EXPECT_FALSE(m->GetAssetBundleHash("c").isValid());
    EXPECT_FALSE(m->GetAssetBundleHash("zz").isValid());
    EXPECT_EQ(m->GetAssetBundleHash("zz"), Hash128());
}

TEST(AssetBundleManifest, WritesTheSameDocumentItReads) {
    auto m = Manifest();
    auto copy = std::dynamic_pointer_cast<AssetBundleManifest>(CreateFromDocument(WriteDocument(*m), "copy"));
    ASSERT_NE(copy, nullptr);
    // The full walk compares the links of every bundle reachable from "a", not just its own entry.
    EXPECT_EQ(copy->GetAllDependencies("a"), m->GetAllDependencies("a"));
    EXPECT_EQ(copy->GetAssetBundleHash("a"), m->GetAssetBundleHash("a"));
}
