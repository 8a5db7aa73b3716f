/*
 * Packs a sprite table and a PNG into one byte string, and turns such a string back into a texture
 * with sprites cut from it. EncodePayload and FromPayload mirror each other, so a change to the
 * layout or to a JSON key has to be made in both. SpritePayload and ReadSpritePayload are a second
 * such pair, for the small reference that names one sprite of an atlas.
 */
#include "engine/render/PackedSpriteAtlas.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/assets/Sprite.h"
#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Texture2D.h"

namespace Engine {

template <class R>
void PackedSpriteAtlas::Describe(R& r) {
    r.property("spriteCount", &PackedSpriteAtlas::spriteCount);
    r.method("GetSprite", &PackedSpriteAtlas::GetSprite);
}

CORVANE_DEFINE_TYPE(PackedSpriteAtlas, "PackedSpriteAtlas")

namespace {
constexpr std::string_view kMagic = "CVAT";

}  // namespace

std::string PackedSpriteAtlas::EncodePayload(const std::vector<Entry>& entries, std::string_view png) {
    nlohmann::json table = nlohmann::json::array();
    for (const Entry& e : entries)
        table.push_back({{"name", e.name},
                         {"rect", {e.rect.x, e.rect.y, e.rect.width, e.rect.height}},
                         {"pivot", {e.pivot.x, e.pivot.y}},
                         {"border", {e.border.x, e.border.y, e.border.z, e.border.w}},
                         {"pixelsPerUnit", e.pixelsPerUnit}});
    const std::string json = table.dump();
    std::string out(kMagic);
    const auto n = static_cast<std::uint32_t>(json.size());
    // Shifting puts the low byte first whatever the machine's byte order: n = 300 is written as
    // 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += json;
    out += png;
    return out;
}

Ref<PackedSpriteAtlas> PackedSpriteAtlas::FromPayload(const std::string& name, std::string_view payload) {
    auto bad = [&](const std::string& why) { return FormatException("atlas '" + name + "': " + why); };
    // The header is 4 bytes of magic and 4 of length. Testing the size first keeps the reads and
    // the subtraction below in range.
    if (payload.size() < 8 || payload.substr(0, 4) != kMagic) throw bad("not an atlas");
    std::uint32_t n = 0;
    // Without the step through unsigned char, a byte of 0x80 or more could sign-extend and set all
    // the higher bits.
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(payload[4 + i])) << (8 * i);
    if (n > payload.size() - 8) throw bad("the sprite table runs past the payload");
    // With exceptions off, broken JSON yields a discarded value, which is no array and so fails
    // the next test.
    const nlohmann::json table = nlohmann::json::parse(payload.substr(8, n), nullptr, false);
    if (!table.is_array()) throw bad("the sprite table is not a list");
    auto texture = New<Texture2D>();
    texture->set_name(name);
    const std::string_view png = payload.substr(8 + n);
    if (!texture->LoadImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size())))
        throw bad("the image is not a PNG");
    auto atlas = New<PackedSpriteAtlas>();
    atlas->set_name(name);
    atlas->m_texture = texture;
    // Both kinds of failure leave as FormatException with the atlas's name, and the half-filled
    // atlas is dropped with its local reference.
    try {
        for (const auto& e : table) {
            const auto& r = e.at("rect");
            const auto& p = e.at("pivot");
            const auto& b = e.at("border");
            const std::string spriteName = e.at("name").get<std::string>();
            auto sprite = Sprite::Create(texture, Rect(r.at(0), r.at(1), r.at(2), r.at(3)), Vector2(p.at(0), p.at(1)),
                                         e.at("pixelsPerUnit").get<float>(), Vector4(b.at(0), b.at(1), b.at(2), b.at(3)));
            sprite->set_name(spriteName);
            atlas->m_sprites.emplace_back(spriteName, std::move(sprite));
        }
    } catch (const nlohmann::json::exception& e) {
        throw bad(std::string("a sprite entry is malformed: ") + e.what());
    } catch (const ArgumentException& e) {
        throw bad(e.what());
    }
    return atlas;
}

std::string PackedSpriteAtlas::SpritePayload(const std::string& atlas, const std::string& sprite) {
    return nlohmann::json{{"atlas", atlas}, {"sprite", sprite}}.dump();
}

bool PackedSpriteAtlas::ReadSpritePayload(std::string_view payload, std::string& atlas, std::string& sprite) {
    // A cheap test before parsing; it also refuses leading white space.
    if (payload.empty() || payload.front() != '{') return false;
    const nlohmann::json j = nlohmann::json::parse(payload, nullptr, false);
    if (!j.is_object() || !j.contains("atlas") || !j.contains("sprite") || !j["atlas"].is_string() ||
        !j["sprite"].is_string())
        return false;
    // The outputs are written only after every check, so a false result leaves the caller's
    // strings untouched.
    atlas = j["atlas"].get<std::string>();
    sprite = j["sprite"].get<std::string>();
    return true;
}

Ref<Sprite> PackedSpriteAtlas::GetSprite(const std::string& name) const {
    // Two passes let an exact match win over an earlier near match: with "Coin" then "coin" in the
    // table, "coin" finds the second and "COIN" the first.
    for (const auto& [n, s] : m_sprites)
        if (n == name) return s;
    for (const auto& [n, s] : m_sprites)
        if (Ascii::EqualsIgnoreCase(n, name)) return s;
    return nullptr;
}

std::vector<Ref<Sprite>> PackedSpriteAtlas::GetSprites() const {
    std::vector<Ref<Sprite>> out;
    for (const auto& [n, s] : m_sprites) out.push_back(s);
    return out;
}

}  // namespace Engine
