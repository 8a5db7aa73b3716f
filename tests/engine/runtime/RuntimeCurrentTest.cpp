// Which runtime is current: one becomes current only once it is fully made, and one that ends
// leaves no other runtime pointing at it, whatever the order runtimes end in.
#include <gtest/gtest.h>

#include <memory>

#include "engine/base/Exceptions.h"
#include "engine/runtime/Runtime.h"
#include "support/TempDir.h"

namespace {

using Engine::Runtime;
using Engine::RuntimeOptions;

TEST(RuntimeCurrent, ARuntimeThatFailsToOpenItsPackageNeverBecomesCurrent) {
    Runtime* before = Runtime::TryCurrent();
    CorvaneTest::TempDir dir;
    RuntimeOptions broken;
    broken.packagePath = dir.path() / "no-such-package";
    EXPECT_THROW(Runtime{broken}, Engine::IOException);
    EXPECT_EQ(Runtime::TryCurrent(), before);

    Runtime outer;
    EXPECT_THROW(Runtime{broken}, Engine::IOException);
    EXPECT_EQ(Runtime::TryCurrent(), &outer);
    EXPECT_EQ(&Runtime::Current(), &outer);
}

TEST(RuntimeCurrent, RuntimesEndingOutOfOrderLeaveNoDanglingCurrent) {
    Runtime* before = Runtime::TryCurrent();
    auto first = std::make_unique<Runtime>();
    auto second = std::make_unique<Runtime>();
    auto third = std::make_unique<Runtime>();
    EXPECT_EQ(Runtime::TryCurrent(), third.get());
    second.reset();  // from the middle of the chain
    EXPECT_EQ(Runtime::TryCurrent(), third.get());
    third.reset();
    EXPECT_EQ(Runtime::TryCurrent(), first.get());
    first.reset();
    EXPECT_EQ(Runtime::TryCurrent(), before);

    first = std::make_unique<Runtime>();
    second = std::make_unique<Runtime>();
    first.reset();  // the older one first
    EXPECT_EQ(Runtime::TryCurrent(), second.get());
    second.reset();
    EXPECT_EQ(Runtime::TryCurrent(), before);
}

} // namespace
