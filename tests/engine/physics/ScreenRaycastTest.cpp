// Picking through a perspective camera: the ray through a screen point hits the collider seen
// there, the nearest of those at different depths, as tapping an object does.
#include <gtest/gtest.h>

#include <array>

#include "engine/object/GameObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Application.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

namespace {

struct ScreenRaycast : ::testing::Test {
    CorvaneTest::SteppedPlayer player;
    Camera* camera = nullptr;

    void SetUp() override {
        Screen::SetSize(200, 100);
        auto go = GameObject::Create("Main Camera");
        go->set_tag("MainCamera");
        go->transform()->set_position({0, 1, -10});
        go->transform()->set_rotation(Quaternion::Euler(5, 10, 0));  // looking a little down and right
        camera = go->AddComponent<Camera>().get();
    }

    template <class C>
    C* Place(const char* name, Vector3 at) {
        auto go = GameObject::Create(name);
        go->transform()->set_position(at);
        return go->AddComponent<C>().get();
    }

    // What a tap at the screen point hits first.
    Collider* Tap(const Vector3& screen) {
        RaycastHit hit;
        return Physics::Raycast(camera->ScreenPointToRay(screen), hit) ? hit.collider() : nullptr;
    }
};

} // namespace

TEST_F(ScreenRaycast, TheRayThroughAScreenPointHitsTheColliderSeenThere) {
    // Three objects along the camera's line of sight, and one off to the side.
    const Vector3 forward = camera->transform()->forward();
    const Vector3 eye = camera->transform()->position();
    auto* near = Place<SphereCollider>("Near", eye + forward * 5);
    auto* middle = Place<BoxCollider>("Middle", eye + forward * 12);
    middle->set_size({3, 3, 3});
    auto* far = Place<BoxCollider>("Far", eye + forward * 30);
    far->set_size({8, 8, 8});
    auto* side = Place<SphereCollider>("Side", eye + forward * 20 + camera->transform()->right() * 6);

    const Vector3 centre(100, 50, 0);
    EXPECT_EQ(Tap(centre), near);
    near->set_enabled(false);
    EXPECT_EQ(Tap(centre), middle);
    middle->gameObject()->SetActive(false);
    EXPECT_EQ(Tap(centre), far);
    near->set_enabled(true);
    middle->gameObject()->SetActive(true);

    // Where the side sphere shows on screen, it is what the tap hits.
    const Vector3 sideOnScreen = camera->WorldToScreenPoint(side->transform()->position());
    ASSERT_GT(sideOnScreen.x, 100);
    ASSERT_LT(sideOnScreen.x, 200);
    EXPECT_EQ(Tap({sideOnScreen.x, sideOnScreen.y, 0}), side);
    // Just past its edge there is only sky.
    EXPECT_EQ(Tap({sideOnScreen.x + 10, sideOnScreen.y, 0}), nullptr);
    // A corner of the screen misses everything.
    EXPECT_EQ(Tap({2, 98, 0}), nullptr);

    // The hit lies on the camera's ray, on the surface facing the camera.
    RaycastHit hit;
    const Ray ray = camera->ScreenPointToRay(centre);
    ASSERT_TRUE(Physics::Raycast(ray, hit));
    EXPECT_TRUE(Vector3::Approximately(hit.point, ray.GetPoint(hit.distance), 1e-4f));
    EXPECT_LT(Vector3::Dot(hit.normal, ray.direction), 0.0f);
    EXPECT_NEAR((hit.point - near->transform()->position()).magnitude(), 0.5f, 1e-4f);
}

TEST_F(ScreenRaycast, ATapIntoFiveRecordsUpTo1000UnitsKeepsTheRestOfTheBuffer) {
    const Vector3 forward = camera->transform()->forward();
    const Vector3 eye = camera->transform()->position();
    auto* first = Place<BoxCollider>("First", eye + forward * 8);
    auto* second = Place<BoxCollider>("Second", eye + forward * 16);
    Place<BoxCollider>("Beyond", eye + forward * 1005);

    // The buffer still holds records of an earlier test.
    std::array<RaycastHit, 5> cache;
    for (RaycastHit& h : cache) {
        h.distance = 777;
        h.set_collider(first);
    }
    const int n = Physics::RaycastNonAlloc(camera->ScreenPointToRay({100, 50, 0}), cache, 1000);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(cache[0].collider(), first);
    EXPECT_EQ(cache[1].collider(), second);
    EXPECT_LT(cache[0].distance, cache[1].distance);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(cache[static_cast<std::size_t>(i)].distance, 777) << i;
        EXPECT_EQ(cache[static_cast<std::size_t>(i)].collider(), first) << i;
    }
}
