// Ray tests, layers and colliders driven from scripts: a hit or nil where the host answers a
// boolean, buffered tests into a script's table, masks as integers or LayerMask values.
#include <gtest/gtest.h>

#include <string>

#include "engine/object/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

class LuaPhysics : public CorvaneTest::LuaFixture {
protected:
    CorvaneTest::SteppedPlayer player;

    // A crate two units wide at z = 10 and a barrel (a sphere of radius 1) at z = 20.
    void BuildScene() {
        // The ray runs from the origin along z through both bodies. The crate's near face lies at
        // 10 - 1 = 9 and the barrel's at 20 - 1 = 19, and the expected distances in the tests
        // follow from these two numbers.
        Run(R"(
            crate = GameObject.New('Crate')
            crate.transform.position = Vector3(0, 0, 10)
            box = crate:AddComponent('BoxCollider')
            box.size = Vector3(2, 2, 2)
            barrel = GameObject.New('Barrel')
            barrel.transform.position = Vector3(0, 0, 20)
            barrel:AddComponent('SphereCollider').radius = 1
            ray = Ray(Vector3.zero, Vector3.forward)
        )");
    }
    // A single nil on the right clears every name on the left, since Lua fills missing values with
    // nil. Names that a test never set are harmless here. This runs before the base TearDown, so
    // the globals hold no scene objects by then.
    void TearDown() override {
        Run("crate, box, barrel, ray, hit, cache = nil");
        LuaFixture::TearDown();
    }
};

// A Lua expression and its expected text. Most loops below wrap the expression in tostring, so
// rows may also yield numbers, booleans or nil; wrapping a string changes nothing.
struct Case {
    const char* expression;
    const char* expected;
};

// A hit is a record and a miss is nil, so a script must test the result before it reads a field.
TEST_F(LuaPhysics, RaycastAnswersTheNearestHitOrNil) {
    BuildScene();
    // The record is kept in a global because the end of the test reads it again after the collider
    // is destroyed.
    Run("hit = Physics.Raycast(ray)");
    // A length of 8 stops short of the face at 9, while 9.5 reaches it. From z = 15 the crate is
    // behind, so the barrel is hit at 19 - 15 = 4, and a length of 3 misses. The direction (0, 0,
    // 5) still gives 4.00, so distance is measured in world units and not in multiples of the
    // direction. A mask of 0 selects no layer. box:Raycast tests that one collider only, and a ray
    // at x = 5 passes the crate's half width of 1.
    const Case cases[] = {
        {"hit.collider == box", "true"},
        {"hit.collider.gameObject.name", "Crate"},
        {"hit.transform == crate.transform", "true"},
        {"string.format('%.2f', hit.distance)", "9.00"},
        {"tostring(hit.point)", "(0.00, 0.00, 9.00)"},
        {"tostring(hit.normal)", "(0.00, 0.00, -1.00)"},
        {"tostring(Physics.Raycast(Ray(Vector3.zero, Vector3.back)))", "nil"},
        {"tostring(Physics.Raycast(ray, 8))", "nil"},
        {"Physics.Raycast(ray, 9.5).collider.gameObject.name", "Crate"},
        {"Physics.Raycast(Vector3(0, 0, 15), Vector3.forward).collider.gameObject.name", "Barrel"},
        {"string.format('%.2f', Physics.Raycast(Vector3(0, 0, 15), Vector3(0, 0, 5), 100).distance)", "4.00"},
        {"tostring(Physics.Raycast(Vector3(0, 0, 15), Vector3.forward, 3))", "nil"},
        {"tostring(Physics.Raycast(ray, 100, 0))", "nil"},
        {"Physics.Raycast(ray, 100, Physics.AllLayers).collider.gameObject.name", "Crate"},
        {"tostring(box.bounds.size)", "(2.00, 2.00, 2.00)"},
        {"string.format('%.2f', box:Raycast(ray, 100).distance)", "9.00"},
        {"tostring(box:Raycast(Ray(Vector3(5, 0, 0), Vector3.forward), 100))", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.expression) + ")").AsString(), c.expected)
        << c.expression;

    // A script changes what the ray sees.
    Run("box.enabled = false");
    EXPECT_EQ(Eval("Physics.Raycast(ray).collider.gameObject.name").AsString(), "Barrel");
    // The box is enabled again but is now a trigger, and the query setting makes rays skip
    // triggers.
    Run("box.enabled = true; box.isTrigger = true; Physics.queriesHitTriggers = false");
    EXPECT_EQ(Eval("Physics.Raycast(ray).collider.gameObject.name").AsString(), "Barrel");
    // Only the setting changes here. The crate is still a trigger and is found again, so the
    // setting decides and not the collider alone.
    Run("Physics.queriesHitTriggers = true");
    EXPECT_TRUE(Eval("Physics.queriesHitTriggers").AsBool());
    EXPECT_EQ(Eval("Physics.Raycast(ray).collider.gameObject.name").AsString(), "Crate");

    // A kept record reads its collider as nil once the collider is gone.
    Engine::Object::DestroyImmediate(Engine::GameObject::Find("Crate")->GetComponent<Engine::BoxCollider>());
    // Only the collider was destroyed and the crate itself still exists, yet the record's
    // transform reads as nil too.
    EXPECT_TRUE(Eval("hit.collider == nil and hit.transform == nil").AsBool());
    // The distance is plain data in the record and outlives the collider.
    EXPECT_EQ(Eval("string.format('%.2f', hit.distance)").AsString(), "9.00");
}

// A mask has one bit per layer, and a layer's index is the position of its bit. Water is layer 4,
// so its mask is 1 << 4 = 16.
TEST_F(LuaPhysics, LayersNameMasksThatRayTestsTake) {
    BuildScene();
    // Default is layer 0, so Default with Water gives 1 + 16 = 17. The long call gives 1 + 2 + 4 +
    // 16 + 32 = 55: unknown names add nothing and raise no error. NameToLayer answers -1 for an
    // unknown name, while an unnamed layer gives an empty string. The default ray mask -5 is every
    // bit except bit 2, the Ignore Raycast layer, whose own mask is 4.
    const Case cases[] = {
        {"LayerMask.NameToLayer('Water')", "4"},
        {"LayerMask.NameToLayer('Ground')", "-1"},
        {"LayerMask.LayerToName(2)", "Ignore Raycast"},
        {"LayerMask.LayerToName(3) == ''", "true"},
        {"LayerMask.GetMask('Water')", "16"},
        {"LayerMask.GetMask('Default', 'Water')", "17"},
        {"LayerMask.GetMask('Default', 'TransparentFX', 'Ignore Raycast', 'Water', 'UI', 'x', 'y', 'z')", "55"},
        {"LayerMask.GetMask({'Default', 'Water', 'Nowhere'})", "17"},
        {"LayerMask.GetMask()", "0"},
        {"LayerMask(20).value", "20"},
        {"LayerMask(20) == LayerMask(20)", "true"},
        {"Physics.DefaultRaycastLayers", "-5"},
        {"Physics.AllLayers", "-1"},
        {"Physics.IgnoreRaycastLayer", "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.expression) + ")").AsString(), c.expected)
        << c.expression;

    // On layer 4 the crate is invisible to a Default mask, so that ray goes on to the barrel. A
    // LayerMask of 16 finds the crate, which also shows that the value type is accepted where an
    // integer is.
    Run("crate.layer = LayerMask.NameToLayer('Water')");
    EXPECT_EQ(Eval("Physics.Raycast(ray, 100, LayerMask.GetMask('Default')).collider.gameObject.name").AsString(),
              "Barrel");
    EXPECT_EQ(Eval("Physics.Raycast(ray, 100, LayerMask(16)).collider.gameObject.name").AsString(), "Crate");
    Run("crate.layer = 2");  // Ignore Raycast: left out by default
    EXPECT_EQ(Eval("Physics.Raycast(ray).collider.gameObject.name").AsString(), "Barrel");
}

// RaycastNonAlloc writes into records the script already owns and returns how many it filled;
// RaycastAll builds a new list. A script has to go by the count, because records beyond it keep
// their old contents.
TEST_F(LuaPhysics, BufferedTestsFillTheScriptsTableAndListsComeNearestFirst) {
    BuildScene();
    // Five records are prepared although the ray meets only two bodies. The distance -1 marks the
    // ones that must stay untouched.
    Run(R"(
        cache = {}
        for i = 1, 5 do cache[i] = RaycastHit(); cache[i].distance = -1 end
        count = Physics.RaycastNonAlloc(ray, cache, 1000)
    )");
    EXPECT_EQ(Eval("count").AsInteger(), 2);
    EXPECT_EQ(Eval("cache[1].collider.gameObject.name").AsString(), "Crate");
    EXPECT_EQ(Eval("cache[2].collider.gameObject.name").AsString(), "Barrel");
    // Three untouched records of -1 add up to -3; a write to any of them would change the sum.
    EXPECT_EQ(Eval("cache[3].distance + cache[4].distance + cache[5].distance").AsNumber(), -3);
    EXPECT_TRUE(Eval("cache[3].collider == nil and #cache == 5").AsBool());
    // The ray meets two bodies, but the table has room for one, so the answer is 1 and the table
    // does not grow. An empty table gives 0.
    EXPECT_EQ(Eval("Physics.RaycastNonAlloc(ray, {RaycastHit()})").AsInteger(), 1);
    EXPECT_EQ(Eval("Physics.RaycastNonAlloc(ray, {}, 1000, -1)").AsInteger(), 0);
    // TearDown does not clear this name, so the test does it.
    Run("count = nil");

    EXPECT_EQ(Eval("#Physics.RaycastAll(ray)").AsInteger(), 2);
    EXPECT_EQ(Eval("Physics.RaycastAll(ray)[1].collider.gameObject.name").AsString(), "Crate");
    // The second entry is the barrel at 20 - 1 = 19, which confirms the order by distance.
    EXPECT_EQ(Eval("string.format('%.1f', Physics.RaycastAll(Vector3.zero, Vector3.forward, 100)[2].distance)")
                  .AsString(),
              "19.0");
    // A length of 15 lies between 9 and 19, so only the crate is listed. With nothing to hit, the
    // next check gets an empty list and not nil, so # still works.
    EXPECT_EQ(Eval("#Physics.RaycastAll(ray, 15)").AsInteger(), 1);
    EXPECT_EQ(Eval("#Physics.RaycastAll(ray, 100, LayerMask.GetMask('Water'))").AsInteger(), 0);
}

// These values need no scene, so BuildScene is not called.
TEST_F(LuaPhysics, RaysAndBoxesAreValuesScriptsCompute) {
    // A Ray normalizes its direction, so (0, 0, 5) prints as (0, 0, 1). Bounds is built from a
    // center and a full size but prints half of it as extents. Contains includes the boundary: 0.5
    // is exactly on the face of a unit box. IntersectRay gives a distance or nil: from z = -5 the
    // face at -0.5 is 4.5 away, and a ray at y = 3 passes above.
    const Case cases[] = {
        {"tostring(Ray(Vector3.zero, Vector3(0, 0, 5)))", "Origin: (0.00, 0.00, 0.00), Dir: (0.00, 0.00, 1.00)"},
        {"tostring(Ray(Vector3.one, Vector3.up):GetPoint(2))", "(1.00, 3.00, 1.00)"},
        {"tostring(Bounds(Vector3.zero, Vector3(2, 4, 6)).max)", "(1.00, 2.00, 3.00)"},
        {"tostring(Bounds(Vector3.zero, Vector3(2, 2, 2)))", "Center: (0.00, 0.00, 0.00), Extents: (1.00, 1.00, 1.00)"},
        {"tostring(Bounds(Vector3.zero, Vector3.one):Contains(Vector3(0.5, 0, 0)))", "true"},
        {"tostring(Bounds(Vector3.zero, Vector3.one):IntersectRay(Ray(Vector3(0, 0, -5), Vector3.forward)))", "4.5"},
        {"tostring(Bounds(Vector3.zero, Vector3.one):IntersectRay(Ray(Vector3(0, 3, -5), Vector3.forward)))", "nil"},
        {"tostring(Bounds(Vector3.zero, Vector3.one) == Bounds(Vector3.zero, Vector3.one))", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression).AsString(), c.expected) << c.expression;
    // The box spans -0.5 to 0.5 on each axis. Taking in x = 3 stretches that axis to -0.5 to 3, a
    // size of 3.5, and leaves the other two at 1.
    Run("b = Bounds(Vector3.zero, Vector3.one); b:Encapsulate(Vector3(3, 0, 0)); size = b.size; b = nil");
    EXPECT_EQ(Eval("tostring(size)").AsString(), "(3.50, 1.00, 1.00)");
    Run("size = nil");
}

TEST_F(LuaPhysics, TwoDimensionalRaysTakeVector2OrVector3) {
    // The coin's near edge is at x = 10 - 1 = 9. The wall is 4 wide and 2 high, so it spans x from
    // -2 to 2 and y from 9 to 11.
    Run(R"(
        coin = GameObject.New('Coin')
        coin.transform.position = Vector3(10, 0, 0)
        coin:AddComponent('CircleCollider2D').radius = 1
        wall = GameObject.New('Wall')
        wall.transform.position = Vector3(0, 10, 0)
        wall:AddComponent('BoxCollider2D').size = Vector2(4, 2)
    )");
    // The fraction is the hit distance over the ray length: 9 / 18 = 0.50. A Vector3 origin works
    // and its z of 7 has no effect. The ray from (10, 0) starts inside the coin and still hits,
    // with a normal pointing against its direction. Asking for Collider2D finds the box through
    // its base type, and flat bounds have a z size of 0.
    const Case cases[] = {
        {"Physics2D.Raycast(Vector2.zero, Vector2.right).collider.gameObject.name", "Coin"},
        {"string.format('%.2f', Physics2D.Raycast(Vector2.zero, Vector2.right, 18).fraction)", "0.50"},
        {"tostring(Physics2D.Raycast(Vector2.zero, Vector2.right, 5))", "nil"},
        {"tostring(Physics2D.Raycast(Vector3(0, 0, 7), Vector3.up).point)", "(0.00, 9.00)"},
        {"tostring(Physics2D.Raycast(Vector2.zero, Vector2.up, 100, 0))", "nil"},
        {"tostring(Physics2D.Raycast(Vector2.zero, Vector2.left))", "nil"},
        {"tostring(Physics2D.Raycast(Vector2(10, 0), Vector2.left).normal)", "(1.00, 0.00)"},
        {"tostring(wall:GetComponent('BoxCollider2D'):OverlapPoint(Vector2(1.5, 10.5)))", "true"},
        {"tostring(wall:GetComponent('Collider2D').bounds.size)", "(4.00, 2.00, 0.00)"},
        {"tostring(Physics2D.queriesStartInColliders)", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval("tostring(" + std::string(c.expression) + ")").AsString(), c.expected)
        << c.expression;
    Run("coin, wall = nil");
}

// Errors must name the function and the argument types, or say which values are allowed, so that a
// script's author can correct the call from the message alone.
TEST_F(LuaPhysics, MisusedCallsRaiseNamedErrors) {
    BuildScene();
    EXPECT_EQ(ErrorOf("Physics.Raycast('sky')"), "test:1: no overload of 'Raycast' takes (string)");
    // AddComponent returns the new collider, so the property is set on it directly. Directions run
    // from 0 to 2, which makes 3 the first value out of range.
    EXPECT_EQ(ErrorOf("crate:AddComponent('CapsuleCollider').direction = 3"),
              "test:1: a capsule's direction is 0 (x), 1 (y) or 2 (z), not 3");
    // GetMask accepts names or a table of names; a boolean matches neither form.
    EXPECT_EQ(ErrorOf("LayerMask.GetMask(true)"), "test:1: no overload of 'GetMask' takes (boolean)");
}

} // namespace
