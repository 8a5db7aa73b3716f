/*
 * Turns the mesh of the object's MeshFilter into world bounds and draw items. MeshOf looks the
 * mesh up on each call and nothing is cached, so a replaced or destroyed mesh counts from the next
 * call.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"

namespace Engine {

CORVANE_DEFINE_TYPE(MeshFilter, "MeshFilter")
CORVANE_DEFINE_TYPE(MeshRenderer, "MeshRenderer")

namespace {
const Mesh* MeshOf(const Component& c) {
    const auto filter = c.GetComponent<MeshFilter>();
    return filter && filter->sharedMesh() && !filter->sharedMesh()->IsDestroyed() ? filter->sharedMesh().get()
                                                                                   : nullptr;
}
}  // namespace

Bounds MeshRenderer::bounds() const {
    const Mesh* mesh = MeshOf(*this);
    if (!mesh) return {};
    const Matrix4x4 m = transform()->localToWorldMatrix();
    const Bounds& b = mesh->bounds();
    // Starting from the transformed centre, a point inside the result, keeps stray space out of
    // the box.
    Bounds out(m.MultiplyPoint3x4(b.center), {});
    // Bits 0, 1 and 2 of k choose max or min for x, y and z, so k = 5 is max x, min y, max z.
    // Rotation can make any corner the extreme.
    for (int k = 0; k < 8; ++k) {
        const Vector3 corner(k & 1 ? b.max().x : b.min().x, k & 2 ? b.max().y : b.min().y,
                             k & 4 ? b.max().z : b.min().z);
        out.Encapsulate(m.MultiplyPoint3x4(corner));
    }
    return out;
}

void MeshRenderer::Collect(std::vector<Render::DrawItem>& out) const {
    const Mesh* mesh = MeshOf(*this);
    const Ref<Material> material = sharedMaterial();
    if (!mesh || IsNull(material) || mesh->triangles().empty()) return;
    Render::DrawItem item;
    item.renderer = this;
    // Raw pointers: the item does not keep its material or mesh alive.
    item.material = material.get();
    item.mesh = mesh;
    item.objectToWorld = transform()->localToWorldMatrix();
    item.center = item.objectToWorld.MultiplyPoint3x4(mesh->bounds().center);
    out.push_back(item);
}

}  // namespace Engine
