#pragma once
// Base of everything a camera draws: materials (shared, or a private copy on request),
// sorting, lightmap placement, and what a frame draws of it. Enabled renderers on active
// objects are listed for the render step.
#include <cstdint>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector4.h"
#include "engine/object/Component.h"
#include "engine/render/RenderTypes.h"

namespace Engine {

class Material;
class Mesh;
class Renderer;
class Texture2D;

namespace Render {

// One thing to draw this frame: a mesh with a transform, or a quad already in world space
// (sprites), which the render step batches with its neighbours.
struct DrawItem {
    const Renderer* renderer = nullptr;
    Material* material = nullptr;
    Texture2D* texture = nullptr;  // overrides the material's main texture when set
    const Mesh* mesh = nullptr;
    Matrix4x4 objectToWorld = Matrix4x4::identity();
    bool isQuad = false;
    DeviceVertex quad[4];
    Vector3 center;  // world position used for distance sorting
};

}  // namespace Render

class Renderer : public Component {
    CORVANE_OBJECT(Renderer, Component)
public:
    Renderer() = default;
    ~Renderer() override;

    bool enabled() const { return m_enabled; }
    void set_enabled(bool value);
    bool isVisible() const { return m_registered; }

    Ref<Material> sharedMaterial() const { return m_materials.empty() ? nullptr : m_materials[0]; }
    void set_sharedMaterial(Ref<Material> material);
    const std::vector<Ref<Material>>& sharedMaterials() const { return m_materials; }
    void set_sharedMaterials(std::vector<Ref<Material>> materials);
    // The renderer's own copy of its first material, made on first use (named "... (Instance)").
    Ref<Material> material() const;
    void set_material(Ref<Material> material) { set_sharedMaterial(std::move(material)); }
    std::vector<Ref<Material>> materials() const;

    int sortingOrder() const { return m_sortingOrder; }
    void set_sortingOrder(int value) { m_sortingOrder = value; }
    int sortingLayerID() const { return m_sortingLayer; }
    void set_sortingLayerID(int value) { m_sortingLayer = value; }
    int lightmapIndex() const { return m_lightmapIndex; }
    void set_lightmapIndex(int value) { m_lightmapIndex = value; }
    const Vector4& lightmapScaleOffset() const { return m_lightmapScaleOffset; }
    void set_lightmapScaleOffset(const Vector4& value) { m_lightmapScaleOffset = value; }
    bool isPartOfStaticBatch() const { return m_staticBatch; }
    void set_isPartOfStaticBatch(bool value) { m_staticBatch = value; }

    // World-space bounds of what it draws.
    virtual Bounds bounds() const { return {}; }
    // Appends what this frame draws of it.
    virtual void Collect(std::vector<Render::DrawItem>& out) const = 0;
    // Registration order, a stable last sorting key.
    std::uint64_t order() const { return m_order; }

    // Enabled renderers on active objects, in no particular order (entries may be null).
    static const std::vector<Renderer*>& All();

    template <class R>
    static void Describe(R& r);

protected:
    void OnAttached() override;
    void OnActivation(bool activeNow) override;
    void OnRemoved() override;

private:
    void UpdateRegistration();

    // Asking for the material replaces the shared one with a copy, also through a const renderer.
    mutable std::vector<Ref<Material>> m_materials;
    mutable bool m_instanced = false;
    bool m_enabled = true;
    bool m_active = false;
    bool m_registered = false;
    std::size_t m_slot = 0;
    std::uint64_t m_order = 0;
    int m_sortingOrder = 0;
    int m_sortingLayer = 0;
    int m_lightmapIndex = -1;
    Vector4 m_lightmapScaleOffset{1, 1, 0, 0};
    bool m_staticBatch = false;
};

}  // namespace Engine
