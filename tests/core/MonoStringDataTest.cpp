/*
 * The tests fix the lookup rules of a component that holds a list of named tables, each a list of
 * key and value pairs. GetItem and SetItem work on table 0, while Get can also address another
 * table by position or name. An absent entry gives nullopt, which is kept apart from a stored
 * empty string, and bad positions throw. Most tests fill the component from JSON through
 * ReadFields; one uses a bare Map and one loads a real scene.
 */
#include "core/MonoStringData.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/base/Exceptions.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/Document.h"
#include "engine/scenes/SceneManager.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

using Corvane::MonoStringData;
using std::nullopt;

// Table 0 holds a duplicate key and a pair without a value; "texts" is not table 0, and
// "nolist" has no pair list at all.
const char kTables[] = R"([
    {"m_Name": "main", "m_Map": [{"k": "a", "v": "1"}, {"k": "b", "v": ""}, {"k": "a", "v": "dup"},
                                  {"k": "unset", "v": null}]},
    {"m_Name": "nolist", "m_Map": null},
    {"m_Name": "texts", "m_Map": [{"k": "title", "v": "Hello"}]},
    {"m_Name": "texts", "m_Map": [{"k": "title", "v": "shadowed"}]}
])";

// The player is a member, so an engine runtime exists before a test body creates its first object
// and until after that body ends.
class MonoStringDataTest : public ::testing::Test {
protected:
    // A component authored with the given tables, as a scene document would set it up.
    Engine::Ref<MonoStringData> Make(const char* tables) {
        auto data = Engine::GameObject::Create("Holder")->AddComponent<MonoStringData>();
        // The name "m_Map" occurs on two levels: here it is the component's list of tables, and
        // inside a table it is that table's list of pairs.
        Engine::ReadFields(*data, nlohmann::json{{"m_Map", nlohmann::json::parse(tables)}});
        return data;
    }

    CorvaneTest::SteppedPlayer m_player;
};

TEST_F(MonoStringDataTest, IndexersReadTableZero) {
    auto data = Make(kTables);
    EXPECT_EQ(data->GetItem(0), "1");
    EXPECT_EQ(data->GetItem(1), "");
    EXPECT_EQ(data->GetItem(3), nullopt);  // never set: nothing, not ""
    // Table 0 has four pairs, so 4 is the first position past the end; it reads as nothing instead
    // of throwing.
    EXPECT_EQ(data->GetItem(4), nullopt);
    EXPECT_EQ(data->GetItem("a"), "1");  // the first of two
    EXPECT_EQ(data->GetItem("b"), "");
    EXPECT_EQ(data->GetItem("unset"), nullopt);
    // Keys are compared with case, so "A" does not find "a".
    EXPECT_EQ(data->GetItem("A"), nullopt);
    EXPECT_EQ(data->GetItem("title"), nullopt);  // only in another table
}

TEST_F(MonoStringDataTest, IndexerSettersReplaceButNeverAdd) {
    auto data = Make(kTables);
    // Pair 3 exists but has no value. Setting it counts as a replacement, unlike position 9 below,
    // which has no pair and is ignored.
    data->SetItem(3, "now set");
    data->SetItem("a", "changed");
    data->SetItem("missing", "x");
    data->SetItem(9, "x");

    EXPECT_EQ(data->Get(3), "now set");
    EXPECT_EQ(data->Get(0), "changed");
    EXPECT_EQ(data->Get(2), "dup");  // only the first match changes
    EXPECT_EQ(data->GetItem("missing"), nullopt);
    EXPECT_EQ(data->GetItem(4), nullopt);
    // Writes through the indexers leave the other tables alone.
    EXPECT_EQ(data->Get("texts", "title"), "Hello");
}

TEST_F(MonoStringDataTest, GetFindsTablesByPositionAndByName) {
    auto data = Make(kTables);
    EXPECT_EQ(data->Get(0, 2), "dup");
    EXPECT_EQ(data->Get(2, 0), "Hello");
    EXPECT_EQ(data->Get(2, 1), nullopt);
    // With two arguments the first is the table and the second the pair; with one, as in the next
    // line, the number is a pair position in table 0. So Get(1, 0) looks in "nolist", but Get(1)
    // gives the empty value of "b".
    EXPECT_EQ(data->Get(1, 0), nullopt);  // a table without a pair list
    EXPECT_EQ(data->Get(1), "");
    EXPECT_EQ(data->Get("a"), "1");
    // Tables 2 and 3 are both called "texts"; table 3 would have given "shadowed".
    EXPECT_EQ(data->Get("texts", "title"), "Hello");  // the first table of that name
    EXPECT_EQ(data->Get("texts", "missing"), nullopt);
    EXPECT_EQ(data->Get("Texts", "title"), nullopt);
    EXPECT_EQ(data->Get("nolist", "a"), nullopt);
    EXPECT_EQ(data->Get("main", "unset"), nullopt);
}

TEST_F(MonoStringDataTest, BadPositionsFailWithAnIndexError) {
    auto data = Make(kTables);
    auto none = Make("[]");
    // The calls are stored as functions so that they run inside EXPECT_THROW and not while the
    // array is built. With four tables, 4 is the first table position out of range.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"negative table", [&] { data->Get(-1, 0); }},
        {"table past the end", [&] { data->Get(4, 0); }},
        {"negative pair position", [&] { data->Get(0, -1); }},
        {"negative position on table 0", [&] { data->Get(-1); }},
        {"negative position in the indexer", [&] { data->GetItem(-1); }},
        {"negative position in the indexer setter", [&] { data->SetItem(-1, "x"); }},
        {"position without tables", [&] { none->Get(0); }},
        {"key without tables", [&] { none->Get("a"); }},
        {"two positions without tables", [&] { none->Get(0, 0); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(call(), Engine::IndexOutOfRangeException);
    }
    EXPECT_EQ(data->Get(0), "1");  // nothing changed
}

TEST_F(MonoStringDataTest, WithoutTablesIndexersDoNothing) {
    auto none = Make("[]");
    EXPECT_EQ(none->GetItem(0), nullopt);
    // A negative position throws when there is a table 0, but with no tables the indexer returns
    // before it looks at the position.
    EXPECT_EQ(none->GetItem(-1), nullopt);
    EXPECT_EQ(none->GetItem("a"), nullopt);
    none->SetItem(0, "x");
    none->SetItem("a", "x");
    // A search by table name simply finds nothing in an empty list, whereas Get("a") needs table 0
    // and throws.
    EXPECT_EQ(none->Get("main", "a"), nullopt);
}

TEST(MonoStringDataMapTest, IndexersGuardAnAbsentListAndThePositionRange) {
    MonoStringData::Map absent("absent", nullopt);
    absent.SetItem(0, "x");
    absent.SetItem("k", "x");
    EXPECT_EQ(absent.GetItem(0), nullopt);
    EXPECT_EQ(absent.GetItem("k"), nullopt);
    EXPECT_EQ(absent.name(), "absent");

    MonoStringData::Map map("m", std::vector<MonoStringData::Kvp>{{"k", "v"}, {"k", nullopt}});
    // Both pairs have the key "k", so the second one can be reached by position but not by key.
    map.SetItem(1, "second");
    // Positions 0 and 1 exist; writing at 2 must not make the list longer.
    map.SetItem(2, "past the end");
    map.SetItem("other", "x");
    EXPECT_EQ(map.GetItem(0), "v");
    EXPECT_EQ(map.GetItem(1), "second");
    EXPECT_EQ(map.GetItem(2), nullopt);
    EXPECT_EQ(map.GetItem("other"), nullopt);
    EXPECT_THROW(map.GetItem(-1), Engine::IndexOutOfRangeException);
}

TEST(MonoStringDataSceneTest, IsAuthoredInSceneDocuments) {
    // Declared before the player, so the directory is deleted after the player that reads from it.
    // The scene text is put together around kTables, and the closing brackets after it end the
    // fields, the component, the object and the document.
    CorvaneTest::TempDir package;
    package.Write("package.json", R"({"name": "test", "scenes": ["Main"]})");
    package.Write("Scenes/Main.scene", std::string(R"({"objects": [{"name": "Holder", "components": [
        {"type": "MonoStringData", "fields": {"m_Map": )") + kTables + "}}]}]}");
    CorvaneTest::SteppedPlayer player({package.path()});
    ASSERT_NE(player.runtime().scenes().LoadScene("Main"), nullptr);

    auto holder = Engine::GameObject::Find("Holder");
    ASSERT_NE(holder, nullptr);
    auto data = holder->GetComponent<MonoStringData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Get("texts", "title"), "Hello");
    EXPECT_EQ(data->GetItem(3), nullopt);
}

} // namespace
