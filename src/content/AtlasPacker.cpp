/*
 * Turns encoded images into one PNG atlas with a table of sprite rectangles. PackAtlas sorts and
 * decodes the images, reserves a padded rectangle for each, and enlarges the area until Place fits
 * them all. It then copies the pixels and encodes the table and the PNG into the payload. Pixel
 * rows count from the top throughout, but the stored rectangles count from the bottom.
 */
#include "content/AtlasPacker.h"

#include <algorithm>
#include <cstring>

#define STB_RECT_PACK_IMPLEMENTATION
#define STBRP_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_rect_pack.h>
#pragma GCC diagnostic pop

#include "engine/base/Exceptions.h"
#include "engine/render/ImageIO.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/render/Texture2D.h"

namespace Corvane::Content {

namespace {

struct Decoded {
    std::string name;
    int w = 0, h = 0;
    const std::vector<std::uint8_t>* pixels = nullptr;  // rows from the top
    Engine::Ref<Engine::Texture2D> texture;
};

// Places every rectangle in a w x h area; false when they do not all fit.
bool Place(std::vector<stbrp_rect>& rects, int w, int h) {
    // One node per pixel of width lets stb_rect_pack work with exact widths; with fewer nodes it
    // would round them up.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(w));
    stbrp_context context;
    stbrp_init_target(&context, w, h, nodes.data(), static_cast<int>(nodes.size()));
    stbrp_setup_heuristic(&context, STBRP_HEURISTIC_Skyline_BL_sortHeight);
    return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
}

}  // namespace

PackedAtlas PackAtlas(const std::string& atlasName, const std::vector<AtlasImage>& images, const AtlasOptions& o) {
    std::vector<const AtlasImage*> sorted;
    for (const AtlasImage& i : images) sorted.push_back(&i);
    // Only pointers are sorted, so the image bytes are not copied. Names should be distinct,
    // because std::sort leaves the order of equal ones open.
    std::sort(sorted.begin(), sorted.end(), [](const AtlasImage* a, const AtlasImage* b) { return a->name < b->name; });

    std::vector<Decoded> decoded;
    long long area = 0;
    for (const AtlasImage* image : sorted) {
        Decoded d;
        d.name = image->name;
        d.texture = Engine::New<Engine::Texture2D>();
        if (!d.texture->LoadImage(image->bytes))
            throw Engine::FormatException("atlas '" + atlasName + "': '" + image->name + "' is not a PNG or JPEG image");
        d.w = d.texture->width();
        d.h = d.texture->height();
        // This points into the texture, not into d, so it stays valid when d is moved; the texture
        // reference in the same struct keeps the pixels alive.
        d.pixels = &d.texture->pixels();
        // Padding counts towards the area: two 100x100 images with padding 2 need 2 * 102 * 102 =
        // 20808 pixels, so the search starts at 256x128, as 128x128 holds only 16384.
        area += static_cast<long long>(d.w + o.padding) * (d.h + o.padding);
        decoded.push_back(std::move(d));
    }

    std::vector<stbrp_rect> rects(decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // The id carries the image's index through packing, and the copy loop finds the pixels by
        // it.
        rects[i].id = static_cast<int>(i);
        rects[i].w = decoded[i].w + o.padding;
        rects[i].h = decoded[i].h + o.padding;
    }
    // The smallest power-of-two size that holds the area, then grown a side at a time.
    int w = 1, h = 1;
    while (static_cast<long long>(w) * h < area) (w <= h ? w : h) *= 2;
    // Enough area does not ensure a fit, so each failed try doubles the shorter side, or the width
    // on a tie: 256x128, 256x256, 512x256. The limit is tested before placing, which also ends the
    // loop.
    for (;;) {
        if (w > o.maxSize || h > o.maxSize)
            throw Engine::FormatException("atlas '" + atlasName + "': the images do not fit into " +
                                          std::to_string(o.maxSize) + "x" + std::to_string(o.maxSize));
        for (auto& r : rects) r.was_packed = 0;
        if (Place(rects, w, h)) break;
        (w <= h ? w : h) *= 2;
    }

    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    // Half the padding lies before the sprite and the rest after it: with padding 2, a sprite 10
    // wide sits one pixel into its 12 reserved columns.
    const int inset = o.padding / 2;
    auto put = [&](int x, int y, const std::uint8_t* px) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::memcpy(&atlas[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4],
                    px, 4);
    };
    std::vector<Engine::PackedSpriteAtlas::Entry> entries;
    for (const stbrp_rect& r : rects) {
        const Decoded& d = decoded[static_cast<std::size_t>(r.id)];
        const int x0 = r.x + inset, y0 = r.y + inset;  // top-left of the sprite, rows from the top
        // At most one edge pixel is repeated, however large the padding. With padding 0 or 1 the
        // inset is 0 and nothing is repeated, since it could overwrite a neighbour.
        const int extrude = std::min(1, inset);
        for (int y = -extrude; y < d.h + extrude; ++y)
            for (int x = -extrude; x < d.w + extrude; ++x) {
                // Clamping makes the border read the nearest real pixel: x = -1 takes column 0 and
                // x = d.w takes the last column.
                const int sx = std::clamp(x, 0, d.w - 1), sy = std::clamp(y, 0, d.h - 1);
                put(x0 + x, y0 + y, &(*d.pixels)[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(d.w) +
                                                  static_cast<std::size_t>(sx)) * 4]);
            }
        Engine::PackedSpriteAtlas::Entry e;
        e.name = d.name;
        // The vertical position is flipped to count from the bottom: in an atlas 256 high, a
        // sprite 100 high at y0 = 1 gets 256 - 101 = 155.
        e.rect = Engine::Rect(static_cast<float>(x0), static_cast<float>(h - (y0 + d.h)), static_cast<float>(d.w),
                              static_cast<float>(d.h));
        e.pixelsPerUnit = o.pixelsPerUnit;
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::vector<std::uint8_t> png = Engine::Render::EncodePng(w, h, atlas);
    PackedAtlas out;
    out.payload = Engine::PackedSpriteAtlas::EncodePayload(
        entries, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    out.width = w;
    out.height = h;
    return out;
}

}  // namespace Corvane::Content
