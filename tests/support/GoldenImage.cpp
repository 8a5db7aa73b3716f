/*
 * Decides whether a rendered RGBA frame matches a stored PNG, from the cheapest check to the
 * dearest: size, identical bytes, then a count of differing pixels. An environment variable turns
 * the comparison into a rewrite of the stored image. Only a failed pixel count leaves images
 * behind, in the current working directory.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/render/ImageIO.h"
#include "engine/render/Texture2D.h"

namespace CorvaneTest {

namespace {

std::filesystem::path GoldenDir() { return std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/engine/render/golden"; }

// A file that cannot be opened gives an empty vector, which the caller reports as a missing
// golden.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name, int width, int height,
                                         const std::vector<std::uint8_t>& rgba) {
    const auto golden = GoldenDir() / (name + ".png");
    // Only the exact value "1" rewrites the golden; with "0" the comparison still runs.
    if (const char* update = std::getenv("CORVANE_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        Engine::Render::WritePng(golden, width, height, rgba);
        return ::testing::AssertionSuccess() << "golden written: " << golden;
    }
    const std::vector<std::uint8_t> bytes = ReadFile(golden);
    if (bytes.empty())
        return ::testing::AssertionFailure() << "no golden image " << golden << " (scripts/update-goldens.sh makes it)";
    Engine::Texture2D expected;
    if (!expected.LoadImage(std::span<const std::uint8_t>(bytes)))
        return ::testing::AssertionFailure() << golden << " is not a PNG";
    // Must come before the pixel loop, which indexes `want` with offsets taken from `rgba`.
    if (expected.width() != width || expected.height() != height)
        return ::testing::AssertionFailure() << "the frame is " << width << "x" << height << ", the golden "
                                             << expected.width() << "x" << expected.height();
    const std::vector<std::uint8_t>& want = expected.pixels();
    if (want == rgba) return ::testing::AssertionSuccess();

    std::size_t off = 0;
    int worst = 0;
    std::vector<std::uint8_t> diff(rgba.size());
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        int d = 0;
        // A pixel counts by its worst channel, not by the sum: (10, 20, 30, 255) against (12, 19,
        // 30, 255) gives 2 and still matches.
        for (std::size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(rgba[p + c]) - int(want[p + c])));
        worst = std::max(worst, d);
        if (d > 2) ++off;
        // The difference image: red where a pixel is off, grey where it matches.
        const std::uint8_t g = static_cast<std::uint8_t>((want[p] + want[p + 1] + want[p + 2]) / 12);
        // The grey is a quarter of the golden's mean brightness (white gives 765 / 12 = 63), dark
        // enough for the red to stand out.
        diff[p] = d > 2 ? 255 : g;
        diff[p + 1] = d > 2 ? 0 : g;
        diff[p + 2] = d > 2 ? 0 : g;
        diff[p + 3] = 255;
    }
    const std::size_t pixels = rgba.size() / 4;
    // The 0.1 % limit in whole numbers: of 19200 pixels, 19 may be off (19000 <= 19200) but 20 may
    // not.
    if (off * 1000 <= pixels) return ::testing::AssertionSuccess();
    const auto out = std::filesystem::current_path() / (name + ".actual.png");
    const auto diffOut = std::filesystem::current_path() / (name + ".diff.png");
    Engine::Render::WritePng(out, width, height, rgba);
    Engine::Render::WritePng(diffOut, width, height, diff);
    return ::testing::AssertionFailure() << off << " of " << pixels << " pixels differ by more than 2 (worst " << worst
                                         << "); wrote " << out << " and " << diffOut;
}

}  // namespace CorvaneTest
