#pragma once
// Packs a bundle folder's images into one atlas texture: rectangles placed by stb_rect_pack in
// name order (the same content gives the same atlas, byte for byte), a gap of `padding` pixels
// between sprites with each sprite's edge pixels repeated into it (no bleeding under bilinear
// filtering), in the smallest power-of-two size that holds them all.
#include <string>
#include <vector>

namespace Corvane::Content {

struct AtlasImage {
    std::string name;   // the sprite's name (the file's stem)
    std::string bytes;  // PNG or JPEG
};

struct AtlasOptions {
    int padding = 2;
    int maxSize = 4096;
    float pixelsPerUnit = 100.0f;
};

struct PackedAtlas {
    std::string payload;  // the atlas asset's payload (engine/render/PackedSpriteAtlas.h)
    int width = 0;
    int height = 0;
};

// Throws Engine::FormatException for an image that cannot be decoded or when the images do not
// fit into maxSize x maxSize.
PackedAtlas PackAtlas(const std::string& atlasName, const std::vector<AtlasImage>& images,
                      const AtlasOptions& options = {});

}  // namespace Corvane::Content
