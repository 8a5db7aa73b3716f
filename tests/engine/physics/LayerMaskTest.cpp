// Layer names and masks: the built-in layers, and names a game gives its own layers in its
// package or through the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/physics/LayerMask.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

using namespace Engine;

// Checks the table that ties layer numbers to names in both directions, and the bit masks built
// from it. A player is started before any layer call, because names belong to the current run: a
// second player no longer knows what the first was told. Names arrive through SetLayerName,
// through the package.json of the player's package, or as JSON text given to LoadLayerNames. The
// host call throws for a layer it may not name, while bad entries in a package are skipped with a
// logged warning.
TEST(LayerMask, BuiltInLayersHaveTheirNames) {
    CorvaneTest::SteppedPlayer player;
    const struct {
        int layer;
        const char* name;
    } builtIn[] = {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}, {5, "UI"}};
    for (const auto& b : builtIn) {
        EXPECT_EQ(LayerMask::NameToLayer(b.name), b.layer) << b.name;
        EXPECT_EQ(LayerMask::LayerToName(b.layer), b.name);
    }
    // Numbers outside 0..31 read as an empty name just like unnamed layers; reading does not
    // throw.
    for (int unnamed : {3, 6, 7, 8, 31, -1, 32, 1000}) EXPECT_EQ(LayerMask::LayerToName(unnamed), "") << unnamed;
    for (const char* unknown : {"", "default", "Ground", "Ignore  Raycast"})
        EXPECT_EQ(LayerMask::NameToLayer(unknown), -1) << unknown;
}

TEST(LayerMask, MasksCombineTheNamedLayers) {
    CorvaneTest::SteppedPlayer player;
    EXPECT_EQ(LayerMask::GetMask({"Default"}), 1);
    EXPECT_EQ(LayerMask::GetMask({"Default", "Water"}), 1 | 16);
    // An unknown name adds no bit and a repeated one counts once, so only UI's 1 << 5 = 32
    // remains.
    EXPECT_EQ(LayerMask::GetMask({"UI", "Nowhere", "UI"}), 32);
    EXPECT_EQ(LayerMask::GetMask({}), 0);
    EXPECT_EQ(LayerMask::GetMask(std::vector<std::string>{"TransparentFX", "Ignore Raycast"}), 6);
    LayerMask::SetLayerName(31, "Top");
    // Layer 31 is the sign bit of an int, so the shift is done unsigned and the mask comes out
    // negative.
    EXPECT_EQ(LayerMask::GetMask({"Top"}), static_cast<int>(1u << 31));

    LayerMask mask = LayerMask::GetMask({"Water"});
    EXPECT_EQ(mask.value(), 16);
    mask.set_value(3);
    EXPECT_EQ(static_cast<int>(mask), 3);
}

TEST(LayerMask, UserLayersAreNamedByTheHostForTheCurrentRun) {
    {
        CorvaneTest::SteppedPlayer player;
        LayerMask::SetLayerName(8, "Ground");
        LayerMask::SetLayerName(9, "Vehicles");
        EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
        EXPECT_EQ(LayerMask::LayerToName(9), "Vehicles");
        // An empty name clears the layer, after which the old name looks up as -1.
        LayerMask::SetLayerName(9, "");
        EXPECT_EQ(LayerMask::NameToLayer("Vehicles"), -1);
        for (int builtInOrOutside : {0, 2, 7, 32, -1})
            EXPECT_THROW(LayerMask::SetLayerName(builtInOrOutside, "Mine"), ArgumentException) << builtInOrOutside;
        EXPECT_EQ(LayerMask::LayerToName(0), "Default");
    }
    CorvaneTest::SteppedPlayer next;
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), -1);  // a new run starts from its own package
}

TEST(LayerMask, APackageNamesItsLayersInPackageJson) {
    CorvaneTest::TempDir package;
    package.Write("package.json", R"({"name": "game", "scenes": [],
        "layers": {"8": "Ground", "12": "Vehicles", "3": "Reserved", "x": "Odd", "40": "Far", "9": 5}})");
    CorvaneTest::LogCapture log;
    // The log capture has to exist before the player, since the skipped entries are reported while
    // the player starts.
    CorvaneTest::SteppedPlayer player({.packagePath = package.path()});
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("Vehicles"), 12);
    EXPECT_EQ(LayerMask::GetMask({"Ground", "Vehicles", "Default"}), (1 << 8) | (1 << 12) | 1);
    EXPECT_EQ(LayerMask::LayerToName(3), "");
    EXPECT_EQ(LayerMask::LayerToName(9), "");
    for (const char* key : {"3", "x", "40", "9"})
        EXPECT_TRUE(log.Has(LogType::Warning, std::string("package.json: layer \"") + key +
                                                   "\" is skipped (a user layer is 8..31 with a text name)"))
            << key;
    // The host may still rename them for this run.
    LayerMask::SetLayerName(8, "Floor");
    // A layer holds one name, so renaming it drops the package's name from the lookup.
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), -1);
    EXPECT_EQ(LayerMask::NameToLayer("Floor"), 8);
}

TEST(LayerMask, LayerNamesReadFromTextIgnoreWhatIsNotALayerList) {
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::LogCapture log;
    LayerMask::LoadLayerNames("not json");
    LayerMask::LoadLayerNames(R"({"name": "no layers"})");
    // Text that does not parse and a document without "layers" both pass silently; only a "layers"
    // of the wrong type is reported.
    EXPECT_TRUE(log.Lines().empty());
    LayerMask::LoadLayerNames(R"({"layers": ["Ground"]})");
    EXPECT_TRUE(log.Has(LogType::Warning, "package.json: \"layers\" is not an object of layer numbers and names"));
    LayerMask::LoadLayerNames(R"({"layers": {"10": "Props"}})");
    EXPECT_EQ(LayerMask::NameToLayer("Props"), 10);
}
