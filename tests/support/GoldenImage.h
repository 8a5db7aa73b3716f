#pragma once
// Compares a rendered frame with a stored PNG: the same bytes pass at once; otherwise at most
// 2/255 per channel on at most 0.1 % of the pixels (llvmpipe builds may round a few edges
// differently). A failure writes the frame and a difference image beside the test binary.
// CORVANE_UPDATE_GOLDENS=1 writes the golden instead (scripts/update-goldens.sh).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace CorvaneTest {

::testing::AssertionResult MatchesGolden(const std::string& name, int width, int height,
                                         const std::vector<std::uint8_t>& rgba);

}  // namespace CorvaneTest
