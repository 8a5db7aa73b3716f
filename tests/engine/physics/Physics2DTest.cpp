// 2D ray tests in the x-y plane: rectangles and circles as their objects place them, rays that
// start inside, limits, fractions, masks and triggers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/assets/ObjectDocument.h"
#include "engine/object/GameObject.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/scenes/SceneManager.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Casts rays in the x-y plane at rectangles and circles and compares the hit with values worked
// out by hand. Small builders place an object in the running player's scene, add one collider and
// return it as a raw pointer, which the tests compare with the collider in the hit. A table drives
// the shape checks, building and destroying one shape per row; the later tests put several
// colliders in the scene to check masks, triggers, rays that start inside and scene documents. The
// query switches are global, so the fixture sets them back after each test.
constexpr float kInf = Physics::kUnlimited;
constexpr float kTolerance = 1e-4f;

// The fraction is distance divided by the ray's limit, so 9 of 18 gives 0.5, and an unlimited ray
// gives 0.
struct Expected {
    float distance;
    Vector2 point;
    Vector2 normal;
    float fraction;
};

// A row whose hit is empty expects a miss. The shape is built by a function, not stored, so that
// it exists only while its own row runs.
struct Case2D {
    const char* what;
    std::function<Collider2D*()> make;
    Vector2 origin;
    Vector2 direction;
    float distance;
    std::optional<Expected> hit;
};

// The angle is in degrees about z, the only turn that keeps a shape in the x-y plane. The returned
// pointer is not an owner: it is good only until the object is destroyed.
GameObject* ObjectAt(Vector3 at, float angle = 0, Vector3 scale = Vector3::one()) {
    auto go = GameObject::Create("Shape2D");
    go->transform()->set_position(at);
    go->transform()->set_rotation(Quaternion::Euler(0, 0, angle));
    go->transform()->set_localScale(scale);
    return go.get();
}

// With the default size of 2 by 2 the sides lie one unit from the centre, so a rectangle at x 10
// is met at 9. The offset moves the shape relative to its object.
BoxCollider2D* Rect2D(Vector3 at, Vector2 size = {2, 2}, float angle = 0, Vector3 scale = Vector3::one(),
                      Vector2 offset = {}) {
    auto box = ObjectAt(at, angle, scale)->AddComponent<BoxCollider2D>();
    box->set_size(size);
    box->set_offset(offset);
    return box.get();
}

CircleCollider2D* Circle2D(Vector3 at, float radius = 1, Vector3 scale = Vector3::one()) {
    auto circle = ObjectAt(at, 0, scale)->AddComponent<CircleCollider2D>();
    circle->set_radius(radius);
    return circle.get();
}

struct Raycasts2D : ::testing::Test {
    CorvaneTest::SteppedPlayer player;
    // A failed check must not leave the switches changed for later tests.
    void TearDown() override {
        // Both switches outlive a test, and an ASSERT that fails returns before any line that
        // would restore them; TearDown still runs then.
        Physics2D::set_queriesHitTriggers(true);
        Physics2D::set_queriesStartInColliders(true);
    }
};

} // namespace

TEST_F(Raycasts2D, EachShapeIsHitWhereItsObjectPlacesIt) {
    // Half the square root of two, the parts of a unit normal at 45 degrees. The square turned an
    // eighth reaches 1.4142 left of its centre at y 0; half a unit lower its edge has receded by
    // 0.5, which gives 10 - 1.4142 + 0.5 = 9.0858. The off-centre circle is met at 10 - sqrt(1 -
    // 0.36) = 9.2, and 9.2 of the limit 20 is 0.46. A ray from inside hits at distance 0 with a
    // normal against its direction.
    const float s = 0.70710678f;
    const Case2D cases[] = {
        {"rectangle, straight on", [] { return Rect2D({10, 0, 5}); }, {0, 0}, {1, 0}, kInf,
         Expected{9, {9, 0}, {-1, 0}, 0}},
        {"rectangle, within a limit", [] { return Rect2D({10, 0, 0}); }, {0, 0}, {2, 0}, 18,
         Expected{9, {9, 0}, {-1, 0}, 0.5f}},
        {"rectangle, past the limit", [] { return Rect2D({10, 0, 0}); }, {0, 0}, {1, 0}, 8, std::nullopt},
        {"rectangle, from above", [] { return Rect2D({0, 10, 0}); }, {0.5f, 0}, {0, 1}, kInf,
         Expected{9, {0.5f, 9}, {0, -1}, 0}},
        {"rectangle, beside", [] { return Rect2D({10, 0, 0}); }, {0, 1.5f}, {1, 0}, kInf, std::nullopt},
        {"rectangle, turned a quarter", [] { return Rect2D({10, 0, 0}, {4, 2}, 90); }, {0, 0}, {1, 0}, kInf,
         Expected{9, {9, 0}, {-1, 0}, 0}},
        {"rectangle, turned an eighth", [] { return Rect2D({10, 0, 0}, {2, 2}, 45); }, {0, -0.5f}, {1, 0}, kInf,
         Expected{10 - 1.41421356f + 0.5f, {10 - 1.41421356f + 0.5f, -0.5f}, {-s, -s}, 0}},
        {"rectangle, scaled", [] { return Rect2D({10, 0, 0}, {1, 1}, 0, {4, 1, 1}); }, {0, 0}, {1, 0}, kInf,
         Expected{8, {8, 0}, {-1, 0}, 0}},
        {"rectangle, offset", [] { return Rect2D({10, 0, 0}, {2, 2}, 0, Vector3::one(), {3, 0}); }, {0, 0}, {1, 0},
         kInf, Expected{12, {12, 0}, {-1, 0}, 0}},
        {"rectangle, from inside", [] { return Rect2D({0, 0, 0}); }, {0.5f, 0.5f}, {1, 0}, kInf,
         Expected{0, {0.5f, 0.5f}, {-1, 0}, 0}},
        {"circle, straight on", [] { return Circle2D({10, 0, 0}); }, {0, 0}, {1, 0}, kInf,
         Expected{9, {9, 0}, {-1, 0}, 0}},
        {"circle, off centre", [] { return Circle2D({10, 0, 0}); }, {0, 0.6f}, {1, 0}, 20,
         Expected{9.2f, {9.2f, 0.6f}, {-0.8f, 0.6f}, 0.46f}},
        {"circle, scaled by its larger axis", [] { return Circle2D({10, 0, 0}, 1, {1, 3, 1}); }, {0, 0}, {1, 0}, kInf,
         Expected{7, {7, 0}, {-1, 0}, 0}},
        {"circle, behind", [] { return Circle2D({-10, 0, 0}); }, {0, 0}, {1, 0}, kInf, std::nullopt},
        {"circle, from inside", [] { return Circle2D({0, 0, 0}); }, {0.2f, 0}, {0, -3}, 5,
         Expected{0, {0.2f, 0}, {0, 1}, 0}},
        {"zero direction", [] { return Circle2D({0, 0, 0}); }, {0, 0}, {0, 0}, kInf, std::nullopt},
    };
    for (const Case2D& c : cases) {
        SCOPED_TRACE(c.what);
        Collider2D* collider = c.make();
        const RaycastHit2D hit = Physics2D::Raycast(c.origin, c.direction, c.distance);
        // Must be an ASSERT: it ends the test on a mismatch, before the block below reads a hit
        // that is not there.
        ASSERT_EQ(static_cast<bool>(hit), c.hit.has_value());
        if (c.hit) {
            EXPECT_NEAR(hit.distance, c.hit->distance, kTolerance);
            EXPECT_TRUE(Vector2::Approximately(hit.point, c.hit->point, kTolerance)) << hit.point.ToString();
            EXPECT_TRUE(Vector2::Approximately(hit.normal, c.hit->normal, kTolerance)) << hit.normal.ToString();
            EXPECT_NEAR(hit.fraction, c.hit->fraction, kTolerance);
            EXPECT_EQ(hit.collider(), collider);
            EXPECT_EQ(hit.transform(), collider->transform());
        }
        // The shape has to go before the next row, or it would stand in the way of that row's ray.
        // The collider pointer is dead after this.
        Object::DestroyImmediate(collider->gameObject()->SelfRef<Object>());
    }
}

TEST_F(Raycasts2D, TheNearestTakingPartInTheMaskIsHit) {
    Circle2D({20, 0, 0});
    BoxCollider2D* near = Rect2D({10, 0, 0});
    near->gameObject()->set_layer(4);
    BoxCollider2D* trigger = Rect2D({5, 0, 0});
    trigger->set_isTrigger(true);
    // The trigger at x 5 is nearest and triggers count by default, so it hides the rectangle at 10
    // and the circle at 20.
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}).collider(), trigger);
    Physics2D::set_queriesHitTriggers(false);
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}).collider(), near);
    Physics2D::set_queriesHitTriggers(true);
    trigger->set_enabled(false);
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}).collider(), near);
    // Layer 4 is taken out of the mask, which must rule out the rectangle even though it is the
    // nearest enabled collider.
    EXPECT_NE(Physics2D::Raycast({0, 0}, {1, 0}, kInf, ~(1 << 4)).collider(), near);
    near->gameObject()->SetActive(false);
    EXPECT_NE(Physics2D::Raycast({0, 0}, {1, 0}).collider(), near);
    // An empty mask matches no layer, so the circle still standing at 20 is not hit.
    EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, kInf, 0));
    EXPECT_EQ(Physics2D::DefaultRaycastLayers, Physics::DefaultRaycastLayers);
}

TEST_F(Raycasts2D, RaysFromInsideCanLeaveTheirColliderOut) {
    BoxCollider2D* around = Rect2D({0, 0, 0}, {4, 4});
    CircleCollider2D* ahead = Circle2D({10, 0, 0});
    EXPECT_TRUE(around->OverlapPoint({1, 1}));
    EXPECT_TRUE(around->OverlapPoint({2, 2}));  // the outline counts
    EXPECT_FALSE(around->OverlapPoint({2.1f, 0}));
    // The origin lies inside the 4 by 4 rectangle, so by default that rectangle is the nearest
    // hit.
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}).collider(), around);
    Physics2D::set_queriesStartInColliders(false);
    const RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
    // Restored before the checks, so that they run with the default setting; the hit has already
    // been recorded.
    Physics2D::set_queriesStartInColliders(true);
    EXPECT_EQ(hit.collider(), ahead);
    EXPECT_FLOAT_EQ(hit.distance, 9);

    const Bounds b = around->bounds();
    // A 2D collider's bounds have no depth, so the z extent is 0.
    EXPECT_TRUE(Vector3::Approximately(b.extents, {2, 2, 0}));
    Object::DestroyImmediate(around->SelfRef<Object>());
    // Destroying another collider leaves the record alone; it follows only the one it hit.
    EXPECT_EQ(hit.collider(), ahead);
    Object::DestroyImmediate(ahead->SelfRef<Object>());
    EXPECT_FALSE(hit);  // its collider is gone
}

TEST_F(Raycasts2D, CollidersComeFromSceneDocumentsByTypeAndFieldNames) {
    BuildSceneDocument(R"({"objects": [{"name": "Authored", "components": [
        {"type": "Transform", "fields": {"localPosition": {"x": 0, "y": 0, "z": 10}}},
        {"type": "BoxCollider2D", "fields": {"size": {"x": 3, "y": 1}, "offset": {"x": 1}, "isTrigger": true}},
        {"type": "CircleCollider2D", "fields": {"radius": 2, "offset": {"y": 5}}}]}]})",
                        *player->scenes().GetActiveScene(), nullptr);
    auto go = GameObject::Find("Authored");
    ASSERT_NE(go, nullptr);
    auto box = go->GetComponent<BoxCollider2D>();
    const Bounds flat = box->bounds();
    // Coordinates left out of the document read as 0 here: an offset of only x 1 puts the centre
    // at (1, 0). The z of 10 comes from the object's own position.
    EXPECT_TRUE(Vector3::Approximately(flat.center, {1, 0, 10}));
    EXPECT_TRUE(Vector3::Approximately(flat.extents, {1.5f, 0.5f, 0}));
    EXPECT_TRUE(box->isTrigger());
    // The ray comes down from y 10. The circle centred at y 5 with radius 2 has its top at 7,
    // three units away, while the rectangle's top edge is at 0.5.
    const RaycastHit2D hit = Physics2D::Raycast({0, 10}, {0, -1});
    EXPECT_EQ(hit.collider(), go->GetComponent<CircleCollider2D>().get());
    EXPECT_FLOAT_EQ(hit.distance, 3);
}
