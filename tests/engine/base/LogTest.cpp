/*
 * Sends lines through the static Debug functions and reads back what a subscribed LogCapture
 * received, from one thread and then from several.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/log/Debug.h"
#include "support/LogCapture.h"

using namespace Engine;

TEST(Log, LevelsReachSubscribersAndTheSwitchSilencesEverything) {
    CorvaneTest::LogCapture log;
    Debug::Log("info");
    Debug::LogWarning("warn");
    Debug::LogError("err");
    Debug::LogException(std::runtime_error("ex"));
    EXPECT_TRUE(log.Has(LogType::Log, "info"));
    EXPECT_TRUE(log.Has(LogType::Warning, "warn"));
    EXPECT_TRUE(log.Has(LogType::Error, "err"));
    EXPECT_TRUE(log.Has(LogType::Exception, "ex"));
    log.Clear();
    // The switch is global state, so it must be turned on again before the test ends or later
    // tests would log nothing.
    Debug::set_logEnabled(false);
    Debug::LogError("hidden");
    Debug::set_logEnabled(true);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Log, WritingFromManyThreadsLosesNothing) {
    CorvaneTest::LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) Debug::Log("line");
        });
    for (auto& th : threads) th.join();
    // 4 threads times 250 lines, counted after the joins.
    EXPECT_EQ(log.Count(LogType::Log), 1000u);
}
