/*
 * Checks that image bytes become texture pixels, first directly through LoadImage and then through
 * a download from a local test server. Encode builds the image files in memory from a two-pixel
 * picture, so the expected width, height and RGBA bytes are known. PNG is lossless and is compared
 * exactly, while JPEG is only checked for roughly the right colors.
 */
#include "engine/net/DownloadHandlerTexture.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/net/NetTestSupport.h"
#include "engine/render/Texture2D.h"
#include "support/TestHttpServer.h"

using namespace Engine;
using namespace CorvaneTest;

namespace {

// Two pixels: opaque red, half-transparent blue.
const std::vector<std::uint8_t> kPixels = {255, 0, 0, 255, 0, 0, 255, 128};

std::string Encode(bool jpeg) {
    std::string out;
    // The encoder takes a plain function pointer, so the lambda captures nothing and the output
    // string travels through the context pointer. Appending lets the data arrive in several
    // pieces.
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (jpeg) {
        // JPEG has no alpha: three channels.
        const std::uint8_t rgb[] = {255, 0, 0, 0, 0, 255};
        stbi_write_jpg_to_func(append, &out, 2, 1, 3, rgb, 100);
    } else {
        // The last argument is the row stride: 2 pixels * 4 bytes = 8.
        stbi_write_png_to_func(append, &out, 2, 1, 4, kPixels.data(), 8);
    }
    return out;
}

} // namespace

TEST(Texture2D, LoadImageDecodesPngAndJpegAndRefusesOtherBytes) {
    auto texture = New<Texture2D>(3, 3);
    // 3 * 3 pixels * 4 bytes = 36.
    EXPECT_EQ(texture->pixels().size(), 36u);

    ASSERT_TRUE(texture->LoadImage(Encode(false)));
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 1);
    EXPECT_EQ(texture->pixels(), kPixels);

    ASSERT_TRUE(texture->LoadImage(Encode(true)));
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 1);
    EXPECT_GT(texture->pixels()[0], 200);  // mostly red
    // Index 6 is the blue byte of the second pixel, 4 + 2. The pixels are still four bytes wide
    // although the JPEG holds three channels, and the absent alpha is filled with 255.
    EXPECT_GT(texture->pixels()[6], 200);  // mostly blue
    EXPECT_EQ(texture->pixels()[3], 255);

    EXPECT_FALSE(texture->LoadImage(std::string("GIF89a not an image")));
    EXPECT_FALSE(texture->LoadImage(std::string()));
    // A refused load keeps the previous image, here the 2 by 1 JPEG.
    EXPECT_EQ(texture->width(), 2);  // unchanged
}

TEST(DownloadHandlerTexture, DecodesTheDownloadedImage) {
    SteppedPlayer player;
    TestHttpServer server;
    server.Serve("/icon.png", Encode(false));
    server.Serve("/page.html", "<html></html>");
    struct Case {
        const char* path;
        bool image;
    };
    for (const Case& c : {Case{"/icon.png", true}, Case{"/page.html", false}}) {
        SCOPED_TRACE(c.path);
        auto handler = New<DownloadHandlerTexture>();
        auto request = WebRequest::Get(server.Url(c.path));
        request->set_downloadHandler(handler);
        request->SendWebRequest();
        // Before any frame has run, there is no texture yet.
        EXPECT_EQ(handler->texture(), nullptr);
        ASSERT_TRUE(RunUntilDone(player, request));
        // The transfer succeeds for the HTML page too; bytes that are not an image show only as a
        // null texture, so callers have to check both.
        EXPECT_EQ(request->result(), WebRequest::Result::Success);
        if (c.image) {
            ASSERT_NE(handler->texture(), nullptr);
            EXPECT_EQ(handler->texture()->width(), 2);
            EXPECT_EQ(handler->texture()->pixels(), kPixels);
        } else {
            EXPECT_EQ(handler->texture(), nullptr);
        }
    }
}
