#pragma once
// Draws a sprite as a quad in its object's plane, tinted, optionally flipped; quads of the
// same material and texture next to each other in drawing order become one draw.
#include "engine/math/Color.h"
#include "engine/render/Renderer.h"

namespace Engine {

class Sprite;

class SpriteRenderer final : public Renderer {
    CORVANE_OBJECT(SpriteRenderer, Renderer)
public:
    SpriteRenderer();

    const Ref<Sprite>& sprite() const { return m_sprite; }
    void set_sprite(Ref<Sprite> sprite) { m_sprite = std::move(sprite); }
    const Color& color() const { return m_color; }
    void set_color(const Color& c) { m_color = c; }
    bool flipX() const { return m_flipX; }
    void set_flipX(bool v) { m_flipX = v; }
    bool flipY() const { return m_flipY; }
    void set_flipY(bool v) { m_flipY = v; }

    Bounds bounds() const override;
    void Collect(std::vector<Render::DrawItem>& out) const override;

    template <class R>
    static void Describe(R& r);

private:
    Ref<Sprite> m_sprite;
    Color m_color{1, 1, 1, 1};
    bool m_flipX = false;
    bool m_flipY = false;
};

}  // namespace Engine
