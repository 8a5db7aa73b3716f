/*
 * Checks that a log subscriber is called on the main thread only: at once for entries logged
 * there, and at the next frame for those from a worker.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/log/MainThreadLog.h"
#include "support/SteppedPlayer.h"

using namespace Engine;

TEST(MainThreadLog, WorkerEntriesArriveOnTheMainThreadAtTheNextFrameInOrder) {
    CorvaneTest::SteppedPlayer player;
    const auto main = std::this_thread::get_id();
    std::vector<std::string> seen;
    bool offMain = false;
    const auto handle = MainThreadLog::Subscribe([&](LogType, std::string_view message, std::string_view) {
        if (std::this_thread::get_id() != main) offMain = true;
        seen.emplace_back(message);
    });
    Debug::Log("on main");
    EXPECT_EQ(seen, (std::vector<std::string>{"on main"}));
    std::thread worker([] {
        Debug::Log("worker 1");
        Debug::LogWarning("worker 2");
    });
    // Joining first ensures that both worker entries exist before the frame runs, and lets the
    // test read the unlocked vector without a race.
    worker.join();
    EXPECT_EQ(seen.size(), 1u);  // held until the frame
    player.Frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"on main", "worker 1", "worker 2"}));
    EXPECT_FALSE(offMain);
    MainThreadLog::Unsubscribe(handle);
    Debug::Log("after");
    EXPECT_EQ(seen.size(), 3u);
}
