/*
 * Turns a sprite into a world-space quad for the draw list. The sprite's local rectangle holds one
 * corner in x, y and the opposite one in z, w; bounds() and Collect both send its corners through
 * the object's local-to-world matrix. Collect appends at most one item, which carries raw pointers
 * to this renderer, the material and the texture, so the list must be used up while those objects
 * live.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/assets/Sprite.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace Engine {

template <class R>
void SpriteRenderer::Describe(R& r) {
    r.property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::set_sprite);
    r.property("color", &SpriteRenderer::color, &SpriteRenderer::set_color);
    r.property("flipX", &SpriteRenderer::flipX, &SpriteRenderer::set_flipX);
    r.property("flipY", &SpriteRenderer::flipY, &SpriteRenderer::set_flipY);
}

CORVANE_DEFINE_TYPE(SpriteRenderer, "SpriteRenderer")

namespace {
// Created once and shared by the renderers that keep it, so a change to this material shows on
// them all. Sharing also lets neighbouring sprites with the same texture join into one draw.
Ref<Material> DefaultSpriteMaterial() {
    static Ref<Material> material = [] {
        auto m = New<Material>(Shader::Find("Sprites/Default"));
        m->set_name("Sprites-Default");
        return m;
    }();
    return material;
}
}  // namespace

SpriteRenderer::SpriteRenderer() { set_sharedMaterial(DefaultSpriteMaterial()); }

// All four corners are needed because the object may be rotated: a unit square centred on the
// origin and turned by 45 degrees has two opposite corners at x = 0, and those alone would give a
// box of no width. Flips are left out since they do not change the area covered.
Bounds SpriteRenderer::bounds() const {
    if (!m_sprite) return {};
    const Vector4 b = m_sprite->localBounds();
    const Matrix4x4 m = transform()->localToWorldMatrix();
    Bounds out(m.MultiplyPoint3x4({b.x, b.y, 0}), {});
    out.Encapsulate(m.MultiplyPoint3x4({b.x, b.w, 0}));
    out.Encapsulate(m.MultiplyPoint3x4({b.z, b.w, 0}));
    out.Encapsulate(m.MultiplyPoint3x4({b.z, b.y, 0}));
    return out;
}

void SpriteRenderer::Collect(std::vector<Render::DrawItem>& out) const {
    const Ref<Material> material = sharedMaterial();
    if (IsNull(m_sprite) || IsNull(material)) return;
    const Ref<Texture2D> texture = m_sprite->texture();
    if (IsNull(texture)) return;  // a sprite whose picture was destroyed shows nothing
    Vector4 b = m_sprite->localBounds();
    // Swapping edges moves the corners while the uv order stays, which mirrors the picture inside
    // the same rectangle. With b.x = -1 and b.z = 3, corner 0 moves to x = 3 but keeps uv[0].
    if (m_flipX) std::swap(b.x, b.z);
    if (m_flipY) std::swap(b.y, b.w);
    const std::array<Vector2, 4> uv = m_sprite->uv();
    const Matrix4x4 m = transform()->localToWorldMatrix();
    Render::DrawItem item;
    item.renderer = this;
    item.material = material.get();
    item.texture = texture.get();
    item.isQuad = true;
    // This order has to match the order of the sprite's uv array, since both are read with the
    // same index below.
    const Vector3 corners[4] = {{b.x, b.y, 0}, {b.x, b.w, 0}, {b.z, b.w, 0}, {b.z, b.y, 0}};
    const Color32 tint(m_color);
    for (int k = 0; k < 4; ++k) {
        Render::DeviceVertex& v = item.quad[k];
        v.position = m.MultiplyPoint3x4(corners[k]);
        v.color = tint;
        v.uv0 = uv[static_cast<std::size_t>(k)];
    }
    // The object's origin, not the middle of the rectangle; the two differ when the sprite's
    // bounds are not centred on the origin.
    item.center = m.MultiplyPoint3x4({0, 0, 0});
    out.push_back(item);
}

}  // namespace Engine
