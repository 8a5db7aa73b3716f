#include <gtest/gtest.h>

#include "engine/log/Debug.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the log through captures; the stderr sink stays quiet unless asked for.
    if (!std::getenv("CORVANE_TEST_LOG")) Engine::Debug::set_stderrEnabled(false);
    return RUN_ALL_TESTS();
}
