#pragma once
// A packed sprite atlas: one texture and the named sprites cut from it, as `corvane pack`
// builds them from a bundle folder whose bundle.json says "atlas": true. Sprites of one atlas
// share its texture, so the renderer draws neighbours of it in one batch.
//
// In a bundle the atlas is one asset (its payload: "CVAT", the sprite table's length as four
// bytes little-endian, the table as JSON, then the PNG), and every sprite is an asset of type
// Sprite whose payload names the atlas: {"atlas": NAME, "sprite": NAME}.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/object/Object.h"

namespace Engine {

class Sprite;
class Texture2D;

class PackedSpriteAtlas final : public Object {
    CORVANE_OBJECT(PackedSpriteAtlas, Object)
public:
    struct Entry {
        std::string name;
        Rect rect;                 // texture pixels from the bottom left
        Vector2 pivot{0.5f, 0.5f};  // normalised in the rect
        Vector4 border;            // left, bottom, right, top
        float pixelsPerUnit = 100.0f;
    };

    PackedSpriteAtlas() = default;

    // Throws FormatException when the payload is not an atlas.
    static Ref<PackedSpriteAtlas> FromPayload(const std::string& name, std::string_view payload);
    static std::string EncodePayload(const std::vector<Entry>& entries, std::string_view png);
    // The payload of a sprite asset that stands for one sprite of an atlas.
    static std::string SpritePayload(const std::string& atlas, const std::string& sprite);
    // {atlas, sprite} of such a payload; false when it is not one.
    static bool ReadSpritePayload(std::string_view payload, std::string& atlas, std::string& sprite);

    // Null when the atlas has no sprite of that name (exact, then ignoring ASCII case).
    Ref<Sprite> GetSprite(const std::string& name) const;
    std::vector<Ref<Sprite>> GetSprites() const;
    int spriteCount() const { return static_cast<int>(m_sprites.size()); }
    const Ref<Texture2D>& texture() const { return m_texture; }

    template <class R>
    static void Describe(R& r);

private:
    Ref<Texture2D> m_texture;
    std::vector<std::pair<std::string, Ref<Sprite>>> m_sprites;  // in table order
};

}  // namespace Engine
