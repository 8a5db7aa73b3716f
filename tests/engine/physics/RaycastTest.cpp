// Ray tests against the 3D colliders: each shape's entry point, distance and normal as the
// object places it, limits, masks, triggers, colliders that do not take part, and the order of
// several hits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/ObjectDocument.h"
#include "engine/object/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/reflect/Document.h"
#include "engine/scenes/SceneManager.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

// Casts rays at boxes, spheres and capsules and checks the entry point, distance and normal, then
// which colliders take part and how several hits are ordered. Builders put a shape into the
// running player's scene and hand back a raw collider pointer; a table of cases pairs such a
// builder with a ray and the expected hit or miss. Each test gets its own player from the fixture,
// so shapes need not be removed at the end of a test. The later tests stack shapes along +z, so
// that the one hit first shows which of them the query considered. The trigger switch is global
// and is set back after each test.
constexpr float kTolerance = 1e-4f;

// Worked out in world space, with distance measured along the unit direction whatever length the
// case's direction has.
struct Expected {
    float distance;
    Vector3 point;
    Vector3 normal;
};

// Holds a function instead of a collider because the table is built in full before the loop runs;
// shapes made up front would all stand in the scene at once and block each other's rays.
struct ShapeCase {
    const char* what;
    std::function<Collider*()> make;  // builds the shape in the scene
    Vector3 origin;
    Vector3 direction;
    float maxDistance;
    std::optional<Expected> hit;  // nothing: a miss
};

// The object has no parent, so the local scale is also its world scale. The pointer returned does
// not own the object and must not be used once the object is destroyed.
GameObject* ObjectAt(Vector3 position, Quaternion rotation = Quaternion::identity(), Vector3 scale = Vector3::one()) {
    auto go = GameObject::Create("Shape");
    go->transform()->set_position(position);
    go->transform()->set_rotation(rotation);
    go->transform()->set_localScale(scale);
    return go.get();
}

// The default size puts the faces one unit from the centre, so a box at z 10 is entered at 9. The
// size and centre are in the object's own space: with scale 2, a centre at z 1 on an object at z
// 10 lies at z 12, and a size of 1 becomes 2, which gives an entry at 11.
BoxCollider* Box(Vector3 at, Vector3 size = {2, 2, 2}, Quaternion rotation = Quaternion::identity(),
                 Vector3 scale = Vector3::one(), Vector3 center = {}) {
    auto box = ObjectAt(at, rotation, scale)->AddComponent<BoxCollider>();
    box->set_size(size);
    box->set_center(center);
    return box.get();
}

// The largest absolute scale of the three axes sets the radius, so the shape stays round: radius 1
// under scale (1, -3, 2) becomes 3, and a sphere at z 10 is met at 7.
SphereCollider* Sphere(Vector3 at, float radius = 1, Vector3 scale = Vector3::one()) {
    auto sphere = ObjectAt(at, Quaternion::identity(), scale)->AddComponent<SphereCollider>();
    sphere->set_radius(radius);
    return sphere.get();
}

// Direction is the axis the capsule lies along: 0 for x, 1 for y, 2 for z. The height includes
// both round ends, so radius 0.5 and height 3 reach 1.5 from the centre, with the straight part
// ending at 1. A height below twice the radius leaves a sphere.
CapsuleCollider* Capsule(Vector3 at, float radius, float height, int direction = 1) {
    auto capsule = ObjectAt(at)->AddComponent<CapsuleCollider>();
    capsule->set_radius(radius);
    capsule->set_height(height);
    capsule->set_direction(direction);
    return capsule.get();
}

constexpr float kInf = Physics::kUnlimited;
const Vector3 kForward{0, 0, 1};

// A box turned 30 degrees about y: the ray along +z meets its back face, whose normal is the
// box's -z axis, at 10 - 1 / cos 30.
const Quaternion kTurned = Quaternion::Euler(0, 30, 0);
// Comes to about 8.845. The angle is converted by hand because std::cos takes radians, while
// Quaternion::Euler above takes degrees.
const float kTurnedDistance = 10.0f - 1.0f / std::cos(30.0f * 3.14159265f / 180.0f);

std::vector<ShapeCase> Cases() {
    // Two values that take some working out: the sphere passed 0.6 off centre is met at 10 -
    // sqrt(1 - 0.36) = 9.2. The capsule's round end is centred at y 1, so a ray at y 1.3 passes
    // 0.3 above that centre and enters at 10 - sqrt(0.25 - 0.09) = 9.6, with the normal (0, 0.3,
    // -0.4) / 0.5 = (0, 0.6, -0.8).
    return {
        {"box, straight on", [] { return Box({0, 0, 10}); }, {0, 0, 0}, kForward, kInf,
         Expected{9, {0, 0, 9}, {0, 0, -1}}},
        {"box, from the side", [] { return Box({0, 0, 10}); }, {5, 0, 10}, {-1, 0, 0}, kInf,
         Expected{4, {1, 0, 10}, {1, 0, 0}}},
        {"box, direction not unit", [] { return Box({0, 0, 10}); }, {0, 0, 0}, {0, 0, 7}, kInf,
         Expected{9, {0, 0, 9}, {0, 0, -1}}},
        {"box, exactly at the limit", [] { return Box({0, 0, 10}); }, {0, 0, 0}, kForward, 9, Expected{9, {0, 0, 9}, {0, 0, -1}}},
        {"box, short of the limit", [] { return Box({0, 0, 10}); }, {0, 0, 0}, kForward, 8.9f, std::nullopt},
        {"box, pointing away", [] { return Box({0, 0, 10}); }, {0, 0, 0}, {0, 0, -1}, kInf, std::nullopt},
        {"box, passing beside", [] { return Box({0, 0, 10}); }, {1.01f, 0, 0}, kForward, kInf, std::nullopt},
        {"box, from inside", [] { return Box({0, 0, 10}); }, {0, 0.5f, 10}, kForward, kInf, std::nullopt},
        {"box, on its face heading out", [] { return Box({0, 0, 10}); }, {0, 0, 9}, {0, 0, -1}, kInf, std::nullopt},
        {"box, on its face heading in", [] { return Box({0, 0, 10}); }, {0, 0, 9}, kForward, kInf,
         Expected{0, {0, 0, 9}, {0, 0, -1}}},
        {"box, turned with its object", [] { return Box({0, 0, 10}, {2, 2, 2}, kTurned); }, {0, 0, 0}, kForward, kInf,
         Expected{kTurnedDistance, {0, 0, kTurnedDistance}, kTurned * Vector3(0, 0, -1)}},
        {"box, scaled with its object", [] { return Box({0, 0, 10}, {1, 1, 1}, Quaternion::identity(), {2, 1, 1}); },
         {5, 0, 10}, {-1, 0, 0}, kInf, Expected{4, {1, 0, 10}, {1, 0, 0}}},
        {"box, negative size", [] { return Box({0, 0, 10}, {-2, -2, -2}); }, {0, 0, 0}, kForward, kInf,
         Expected{9, {0, 0, 9}, {0, 0, -1}}},
        {"box, centre scaled with its object",
         [] { return Box({0, 0, 10}, {1, 1, 1}, Quaternion::identity(), {2, 2, 2}, {0, 0, 1}); }, {0, 0, 0}, kForward,
         kInf, Expected{11, {0, 0, 11}, {0, 0, -1}}},
        {"flat box", [] { return Box({0, 0, 10}, {2, 2, 0}); }, {0, 0, 0}, kForward, kInf,
         Expected{10, {0, 0, 10}, {0, 0, -1}}},

        {"sphere, straight on", [] { return Sphere({0, 0, 10}); }, {0, 0, 0}, kForward, kInf,
         Expected{9, {0, 0, 9}, {0, 0, -1}}},
        {"sphere, off centre", [] { return Sphere({0, 0, 10}); }, {0.6f, 0, 0}, kForward, kInf,
         Expected{9.2f, {0.6f, 0, 9.2f}, {0.6f, 0, -0.8f}}},
        {"sphere, passing beside", [] { return Sphere({0, 0, 10}); }, {1.01f, 0, 0}, kForward, kInf, std::nullopt},
        {"sphere, from inside", [] { return Sphere({0, 0, 10}); }, {0, 0, 10.5f}, kForward, kInf, std::nullopt},
        {"sphere, behind the ray", [] { return Sphere({0, 0, -10}); }, {0, 0, 0}, kForward, kInf, std::nullopt},
        {"sphere, scaled by its largest axis", [] { return Sphere({0, 0, 10}, 1, {1, -3, 2}); }, {0, 0, 0}, kForward,
         kInf, Expected{7, {0, 0, 7}, {0, 0, -1}}},
        {"sphere, beyond the limit", [] { return Sphere({0, 0, 10}); }, {0, 0, 0}, kForward, 5, std::nullopt},

        {"capsule, its side", [] { return Capsule({0, 0, 10}, 0.5f, 3); }, {0, 0, 0}, kForward, kInf,
         Expected{9.5f, {0, 0, 9.5f}, {0, 0, -1}}},
        {"capsule, its end", [] { return Capsule({0, 0, 10}, 0.5f, 3); }, {0, 5, 10}, {0, -1, 0}, kInf,
         Expected{3.5f, {0, 1.5f, 10}, {0, 1, 0}}},
        {"capsule, the round of its end", [] { return Capsule({0, 0, 10}, 0.5f, 3); }, {0, 1.3f, 0}, kForward, kInf,
         Expected{9.6f, {0, 1.3f, 9.6f}, {0, 0.6f, -0.8f}}},
        {"capsule, over its end", [] { return Capsule({0, 0, 10}, 0.5f, 3); }, {0, 1.6f, 0}, kForward, kInf,
         std::nullopt},
        {"capsule, along x", [] { return Capsule({0, 0, 10}, 0.5f, 3, 0); }, {5, 0, 10}, {-1, 0, 0}, kInf,
         Expected{3.5f, {1.5f, 0, 10}, {1, 0, 0}}},
        {"capsule, shorter than its width is a sphere", [] { return Capsule({0, 0, 10}, 0.5f, 0.5f); }, {0, 5, 10},
         {0, -1, 0}, kInf, Expected{4.5f, {0, 0.5f, 10}, {0, 1, 0}}},
        {"capsule, from inside its end", [] { return Capsule({0, 0, 10}, 0.5f, 3); }, {0, 1.2f, 10}, kForward, kInf,
         std::nullopt},
    };
}

struct Raycasts : ::testing::Test {
    // Made anew for each test. TearDown runs before the fixture's members are destroyed, so the
    // player is still there when the switch is set back.
    CorvaneTest::SteppedPlayer player;
    // A failed check must not leave the switch changed for later tests.
    void TearDown() override { Physics::set_queriesHitTriggers(true); }
};

} // namespace

TEST_F(Raycasts, EachShapeIsEnteredWhereItsObjectPlacesIt) {
    for (const ShapeCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        Collider* collider = c.make();
        RaycastHit hit;
        // A distance no hit can have, so the miss branch below can tell that the query left the
        // record untouched.
        hit.distance = -1;
        const bool got = Physics::Raycast(Ray(c.origin, c.direction), hit, c.maxDistance);
        // Ends the test on a mismatch; going on would read an expected hit that the case does not
        // have.
        ASSERT_EQ(got, c.hit.has_value());
        // The collider's own test agrees with the scene's.
        RaycastHit own;
        EXPECT_EQ(collider->Raycast(Ray(c.origin, c.direction), own, c.maxDistance), got);
        if (!got) {
            EXPECT_EQ(hit.distance, -1);  // left as it was
        } else {
            EXPECT_NEAR(hit.distance, c.hit->distance, kTolerance);
            EXPECT_TRUE(Vector3::Approximately(hit.point, c.hit->point, kTolerance)) << hit.point.ToString();
            EXPECT_TRUE(Vector3::Approximately(hit.normal, c.hit->normal, kTolerance)) << hit.normal.ToString();
            EXPECT_EQ(hit.collider(), collider);
            EXPECT_EQ(hit.transform(), collider->transform());
            EXPECT_NEAR(own.distance, hit.distance, kTolerance);
        }
        // Destroys the whole object, not just its collider, so the next case starts with an empty
        // ray path. The comparisons with the collider have to come first.
        Object::DestroyImmediate(collider->gameObject()->SelfRef<Object>());
    }
}

TEST_F(Raycasts, BoundsEncloseThePlacedShapes) {
    const Bounds box = Box({1, 2, 3}, {2, 4, 6})->bounds();
    EXPECT_TRUE(Vector3::Approximately(box.center, {1, 2, 3}));
    // Extents are half sizes: (2, 4, 6) gives (1, 2, 3).
    EXPECT_TRUE(Vector3::Approximately(box.extents, {1, 2, 3}));
    // Turned a quarter about z, x and y swap places.
    const Bounds turned = Box({0, 0, 0}, {2, 4, 6}, Quaternion::Euler(0, 0, 90))->bounds();
    EXPECT_TRUE(Vector3::Approximately(turned.extents, {2, 1, 3}, 1e-4f)) << turned.extents.ToString();
    const Bounds sphere = Sphere({0, 0, 5}, 1, {1, 2, 1})->bounds();
    // Only y is scaled, yet the bounds grow on all axes, because the radius follows the largest
    // scale.
    EXPECT_TRUE(Vector3::Approximately(sphere.extents, {2, 2, 2}));
    const Bounds capsule = Capsule({0, 0, 0}, 0.5f, 3, 2)->bounds();
    // Lying along z, the capsule reaches half its height there, 1.5, and its radius of 0.5 on the
    // other two axes.
    EXPECT_TRUE(Vector3::Approximately(capsule.extents, {0.5f, 0.5f, 1.5f}));
}

TEST_F(Raycasts, TheNearestOfSeveralIsHitAndAllAreListedNearestFirst) {
    // Built out of order, with the farthest first, so a result that followed creation order would
    // fail.
    Sphere({0, 0, 30});
    BoxCollider* nearest = Box({0, 0, 10});
    Capsule({0, 0, 20}, 0.5f, 3);
    Box({5, 0, 15});  // off the ray
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, kForward, hit));
    EXPECT_EQ(hit.collider(), nearest);
    EXPECT_FLOAT_EQ(hit.distance, 9);
    EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward)));
    // There is nothing behind the origin, so the opposite direction finds no shape.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, -1})));

    std::vector<float> distances;
    for (const RaycastHit& h : Physics::RaycastAll(Ray({0, 0, 0}, kForward))) distances.push_back(h.distance);
    // The box is entered at 10 - 1, the capsule's side at 20 - 0.5 and the sphere at 30 - 1. The
    // box at x 5 spans 4 to 6 and is missed.
    EXPECT_EQ(distances, (std::vector<float>{9, 19.5f, 29}));
    // The limit of 25 drops the sphere at 29 and keeps the other two.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, kForward, 25).size(), 2u);
}

TEST_F(Raycasts, OnlyEnabledCollidersOfActiveObjectsTakePart) {
    BoxCollider* front = Box({0, 0, 10});
    BoxCollider* back = Box({0, 0, 20});
    // Gives null on a miss, so each step below can compare the result directly with the collider
    // it expects.
    auto hitFirst = [] {
        RaycastHit hit;
        return Physics::Raycast(Ray({0, 0, 0}, kForward), hit) ? hit.collider() : nullptr;
    };
    ASSERT_EQ(hitFirst(), front);
    front->set_enabled(false);
    EXPECT_EQ(hitFirst(), back);
    RaycastHit own;
    // A disabled collider also refuses a ray cast at it directly, not only one cast at the scene.
    EXPECT_FALSE(front->Raycast(Ray({0, 0, 0}, kForward), own, kInf));
    front->set_enabled(true);
    front->gameObject()->SetActive(false);
    EXPECT_EQ(hitFirst(), back);
    front->gameObject()->SetActive(true);
    EXPECT_EQ(hitFirst(), front);

    // Under an inactive parent.
    auto parent = GameObject::Create("Parent");
    front->transform()->SetParent(parent->transform());
    // The child's own active flag stays on; an inactive parent is enough to take its collider out,
    // and reactivating the parent brings it back.
    parent->SetActive(false);
    EXPECT_EQ(hitFirst(), back);
    parent->SetActive(true);
    EXPECT_EQ(hitFirst(), front);

    // A template in no scene takes no part.
    auto detached = GameObject::CreateDetached("Template");
    // At z 5 the template lies before front's face at 9, so it would be found first if it took
    // part.
    detached->transform()->set_position({0, 0, 5});
    detached->AddComponent<BoxCollider>();
    EXPECT_EQ(hitFirst(), front);
}

TEST_F(Raycasts, ADestroyedColliderIsNoLongerHitAndOldRecordsReadItAsNull) {
    BoxCollider* front = Box({0, 0, 10});
    BoxCollider* back = Box({0, 0, 20});
    RaycastHit kept;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), kept));
    ASSERT_EQ(kept.collider(), front);
    // The raw pointer is dead from here on. The kept record does not dangle: it notices that its
    // collider is gone and reads it as null.
    Object::DestroyImmediate(front->SelfRef<Object>());
    EXPECT_EQ(kept.collider(), nullptr);
    EXPECT_EQ(kept.transform(), nullptr);
    EXPECT_FLOAT_EQ(kept.distance, 9);  // the rest of the record stays
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), hit));
    EXPECT_EQ(hit.collider(), back);

    // A destroyed object takes its colliders with it.
    Object::DestroyImmediate(back->gameObject()->SelfRef<Object>());
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, kForward)));
    // A record that was never filled reads as null in the same way as one whose collider was
    // destroyed.
    EXPECT_EQ(RaycastHit().collider(), nullptr);
}

TEST_F(Raycasts, LayersOutsideTheMaskAreNotHit) {
    BoxCollider* ignored = Box({0, 0, 5});
    // Each of the three boxes gets a different layer, and the nearer ones are the more special:
    // Ignore Raycast at z 5, Water at 10 and Default at 15. The first hit therefore tells which
    // layers the mask let through.
    ignored->gameObject()->set_layer(LayerMask::NameToLayer("Ignore Raycast"));
    BoxCollider* water = Box({0, 0, 10});
    water->gameObject()->set_layer(4);
    BoxCollider* plain = Box({0, 0, 15});
    auto first = [](int mask) {
        RaycastHit hit;
        return Physics::Raycast({0, 0, 0}, kForward, hit, kInf, mask) ? hit.collider() : nullptr;
    };
    // The default mask has every bit set except layer 2, so the box at 5 is passed over and the
    // water box is first.
    EXPECT_EQ(first(Physics::DefaultRaycastLayers), water);
    EXPECT_EQ(first(Physics::AllLayers), ignored);
    EXPECT_EQ(first(LayerMask::GetMask({"Default"})), plain);
    EXPECT_EQ(first(LayerMask::GetMask({"Default", "Ignore Raycast"})), ignored);
    EXPECT_EQ(first(0), nullptr);
    EXPECT_EQ(Physics::DefaultRaycastLayers, ~LayerMask::GetMask({"Ignore Raycast"}));
    EXPECT_EQ(Physics::AllLayers, -1);
    // With no mask given, RaycastAll uses the default layers too: water and plain are listed, the
    // ignored box is not.
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, kForward)).size(), 2u);
}

TEST_F(Raycasts, TriggersAreHitUnlessQueriesLeaveThemOut) {
    BoxCollider* trigger = Box({0, 0, 10});
    trigger->set_isTrigger(true);
    BoxCollider* solid = Box({0, 0, 20});
    RaycastHit hit;
    // The rest of the test relies on the switch being on, so a value left over from elsewhere
    // stops it here.
    ASSERT_TRUE(Physics::queriesHitTriggers());
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), hit));
    EXPECT_EQ(hit.collider(), trigger);
    Physics::set_queriesHitTriggers(false);
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), hit));
    // Set back before the collider is checked; the hit was already recorded while triggers were
    // left out.
    Physics::set_queriesHitTriggers(true);
    EXPECT_EQ(hit.collider(), solid);
}

TEST_F(Raycasts, DegenerateRaysAndLimitsHitNothing) {
    Box({0, 0, 10});
    // A zero direction cannot be made a unit vector and gives a miss, not an error.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vector3::zero()));
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, kForward), -1.0f));
    // A limit that is not a number counts as a miss, even though the box lies on the ray.
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, kForward), std::nanf("")));
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, Vector3::zero()).empty());
    // A ray whose direction was set by hand is measured along its unit direction.
    Ray handMade;
    handMade.direction = {0, 0, 3};
    RaycastHit hit;
    // The limit is in units too: the face at 9 is within 9.5. Counted in steps of the raw
    // direction, it would be 3 away.
    ASSERT_TRUE(Physics::Raycast(handMade, hit, 9.5f));
    EXPECT_FLOAT_EQ(hit.distance, 9);
}

TEST_F(Raycasts, BufferedTestsFillRecordsNearestFirstAndLeaveTheRestUntouched) {
    // Added out of order, so the sorted distances below cannot come from creation order.
    for (float z : {70.0f, 10.0f, 40.0f}) Box({0, 0, z});
    RaycastHit marker;
    marker.distance = -1;
    std::array<RaycastHit, 5> cache;
    cache.fill(marker);
    const Ray ray({0, 0, 0}, kForward);
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, cache, 1000), 3);
    EXPECT_FLOAT_EQ(cache[0].distance, 9);
    EXPECT_FLOAT_EQ(cache[1].distance, 39);
    EXPECT_FLOAT_EQ(cache[2].distance, 69);
    // The return value is the number of records written; those past it still hold the marker.
    EXPECT_FLOAT_EQ(cache[3].distance, -1);
    EXPECT_FLOAT_EQ(cache[4].distance, -1);

    // More hits than records: the nearest five, and nothing past 1000 units.
    for (float z : {20.0f, 30.0f, 50.0f, 1200.0f}) Box({0, 0, z});
    cache.fill(marker);
    // Six boxes lie within 1000 units, but the buffer has room for five, so the farthest of them,
    // met at 69, is the one dropped. The box at 1200 is beyond the limit.
    ASSERT_EQ(Physics::RaycastNonAlloc(ray, cache, 1000), 5);
    std::vector<float> distances;
    for (const RaycastHit& h : cache) distances.push_back(h.distance);
    EXPECT_EQ(distances, (std::vector<float>{9, 19, 29, 39, 49}));

    // A miss writes nothing.
    cache.fill(marker);
    EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, -1}), cache, 1000), 0);
    EXPECT_FLOAT_EQ(cache[0].distance, -1);
    // An empty buffer gives 0 although boxes lie on the ray, so 0 does not by itself mean a miss.
    EXPECT_EQ(Physics::RaycastNonAlloc(ray, std::span<RaycastHit>(), 1000), 0);
}

TEST_F(Raycasts, CollidersComeFromSceneDocumentsByTypeAndFieldNames) {
    BuildSceneDocument(R"({"objects": [
        {"name": "Authored", "components": [
            {"type": "Transform", "fields": {"localPosition": {"x": 0, "y": 0, "z": 10}}},
            {"type": "CapsuleCollider", "fields": {"center": {"z": 2}, "radius": 1, "height": 6, "direction": 2,
                                                   "isTrigger": true}}]},
        {"name": "Hidden", "active": false, "components": [{"type": "SphereCollider"}]}]})",
                        *player->scenes().GetActiveScene(), nullptr);
    auto go = GameObject::Find("Authored");
    ASSERT_NE(go, nullptr);
    auto capsule = go->GetComponent<CapsuleCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), hit));
    EXPECT_EQ(hit.collider(), capsule.get());
    EXPECT_FLOAT_EQ(hit.distance, 9);  // the centre at z 12, its end three units before
    EXPECT_TRUE(capsule->isTrigger());
    EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, kForward)).size(), 1u);  // the inactive sphere takes no part

    nlohmann::json written;
    // Fields are written under the same names a scene document uses, so the values read above come
    // back out.
    WriteFields(*capsule, written);
    EXPECT_EQ(written["direction"], 2);
    EXPECT_EQ(written["height"], 6.0);
    // A document's direction out of range counts as the nearest axis.
    ReadFields(*capsule, nlohmann::json{{"direction", -3}});
    // Only the direction was in the document just read; the centre and radius keep their values,
    // which the distance below depends on.
    ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, kForward), hit));
    EXPECT_FLOAT_EQ(hit.distance, 11);  // lying along x: its side one unit before the centre
}
