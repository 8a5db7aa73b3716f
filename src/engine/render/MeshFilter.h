/*
 * The sharedMesh and mesh accessors read and write one reference, so setting either changes what
 * both return, and no private copy is made for the object.
 */
#pragma once
// Holds the mesh its object's mesh renderer draws.
#include "engine/object/Component.h"
#include "engine/render/Mesh.h"

namespace Engine {

class MeshFilter final : public Component {
    CORVANE_OBJECT(MeshFilter, Component)
public:
    const Ref<Mesh>& sharedMesh() const { return m_mesh; }
    void set_sharedMesh(Ref<Mesh> mesh) { m_mesh = std::move(mesh); }
    const Ref<Mesh>& mesh() const { return m_mesh; }
    void set_mesh(Ref<Mesh> mesh) { m_mesh = std::move(mesh); }

    template <class R>
    static void Describe(R& r) {
        // Both names are registered over the same field, so writing both leaves the later value.
        r.property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh);
        r.property("mesh", &MeshFilter::mesh, &MeshFilter::set_mesh);
    }

private:
    Ref<Mesh> m_mesh;
};

}  // namespace Engine
