// Crash reporting switched on at start-up under the component's identifier.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/native/CrashReporter.h"
#include "engine/object/GameObject.h"
#include "platform/BuglyService.h"
#include "support/LuaFixture.h"
#include "support/SteppedPlayer.h"

namespace {

using Corvane::Service::BuglyService;

// Init has to read the identifier that is set at that moment and pass it both to the component and
// to the crash reporter.
TEST(BuglyService, InitStartsCrashReportingWithTheComponentsIdentifier) {
    CorvaneTest::SteppedPlayer player;
    std::string builtIn = BuglyService::DefaultAppID();
    // The environment variable can change the default, so the literal is compared only when the
    // variable is not set.
    if (!std::getenv("CORVANE_CRASH_APP_ID")) {
        EXPECT_EQ(builtIn, "4c0e27b95a");
    }
    BuglyService::set_DefaultAppID("a1b2c3d4e5");
    BuglyService::Init();
    // The default is static and outlives this test. It is restored before the first ASSERT,
    // because a failing one would return early and leave the changed value to later tests.
    BuglyService::set_DefaultAppID(builtIn);
    ASSERT_NE(BuglyService::Instance(), nullptr);
    auto go = Engine::GameObject::Find("BuglyService");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<BuglyService>().get(), BuglyService::Instance());
    EXPECT_EQ(BuglyService::Instance()->servicename(), "BuglyService");
    EXPECT_EQ(BuglyService::Instance()->AppID(), "a1b2c3d4e5");
    EXPECT_EQ(Engine::CrashReporter::appId(), "a1b2c3d4e5");
    EXPECT_TRUE(Engine::CrashReporter::debugMode());
    EXPECT_TRUE(Engine::CrashReporter::handlerEnabled());
}

TEST(BuglyService, InstanceIsEmptyOnceItsRuntimeHasEnded) {
    { CorvaneTest::SteppedPlayer player; BuglyService::Init(); }
    // The inner scope has destroyed the player by now, so Instance must give null and not a
    // dangling pointer.
    EXPECT_EQ(BuglyService::Instance(), nullptr);
}

class BuglyServiceScript : public CorvaneTest::LuaFixture {
protected:
    // Constructed after the Lua base class and destroyed before it.
    CorvaneTest::SteppedPlayer player;
};

TEST_F(BuglyServiceScript, ScriptsSeeInitInstanceAndServicenameOnly) {
    Run("BuglyService.Init()");
    EXPECT_EQ(Eval("BuglyService.Instance.servicename").AsString(), "BuglyService");
    EXPECT_TRUE(Eval("BuglyService.Instance.gameObject.name == 'BuglyService'").AsBool());
}

} // namespace
