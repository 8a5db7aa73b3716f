/*
 * A fixed scene is drawn and its pixels compared with a stored image, once on the headless device
 * and once in a real window. The window case needs a display, so the last test starts this same
 * executable again under Xvfb, with an environment variable that lets the window test run. Both
 * routes are held to the same "test-scene" image.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/render/GraphicsDisplay.h"
#include "engine/render/SceneRenderer.h"
#include <unistd.h>
#include "support/GoldenImage.h"
#include "support/HeadlessDisplay.h"
#include "support/RenderTestScene.h"
#include "support/SteppedPlayer.h"

using namespace Engine;
using namespace Engine::Render;

TEST(GoldenScene, HeadlessFrameMatchesTheStoredImage) {
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::BuildRenderTestScene();
    player.Frame();
    GLDevice& gl = TestSupport::HeadlessDisplay().device();
    SceneRenderer renderer(gl);
    renderer.RenderFrame(CorvaneTest::kTestSceneWidth, CorvaneTest::kTestSceneHeight);
    EXPECT_TRUE(CorvaneTest::MatchesGolden("test-scene", gl.frameWidth(), gl.frameHeight(), gl.ReadPixels()));
    // The cube; the five atlas sprites in one batch; the mask and the masked quad.
    EXPECT_EQ(renderer.stats().drawCalls, 4);
}

// The same scene in a real window: run by the test below under Xvfb.
TEST(WindowSmoke, DrawsTheSceneInAWindow) {
    // An ordinary run of the whole suite skips here, as it may have no display to open a window
    // on.
    if (!std::getenv("CORVANE_WINDOW_SMOKE")) GTEST_SKIP() << "run under Xvfb by GoldenScene.AlsoInARealWindow";
    CorvaneTest::SteppedPlayer player;
    CorvaneTest::BuildRenderTestScene();
    player.Frame();
    DisplayOptions options;
    options.width = CorvaneTest::kTestSceneWidth;
    options.height = CorvaneTest::kTestSceneHeight;
    GraphicsDisplay display(options);
    ASSERT_FALSE(display.headless()) << display.description();
    SceneRenderer renderer(display.device());
    renderer.RenderFrame(options.width, options.height);
    display.Present();
    EXPECT_TRUE(display.PumpEvents());
    EXPECT_TRUE(CorvaneTest::MatchesGolden("test-scene", display.device().frameWidth(), display.device().frameHeight(),
                                           display.device().ReadPixels()));
}

TEST(GoldenScene, AlsoInARealWindow) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string self = "/proc/self/exe";
    // readlink adds no terminating zero; the zeroed buffer and the byte held back in the size
    // supply it.
    char path[4096] = {};
    const ssize_t n = readlink(self.c_str(), path, sizeof(path) - 1);
    ASSERT_GT(n, 0);
    // The filter limits the child to the window test, so it does not start itself again. Without
    // CORVANE_WINDOW_SMOKE the child would skip, still exit with 0 and pass here having drawn
    // nothing. Dropping SDL_VIDEODRIVER keeps an inherited driver choice from the child.
    const std::string command = "env -u SDL_VIDEODRIVER CORVANE_WINDOW_SMOKE=1 LP_NUM_THREADS=0 xvfb-run -a -s '-screen 0 640x480x24' '" +
                                std::string(path) + "' --gtest_filter=WindowSmoke.DrawsTheSceneInAWindow > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
