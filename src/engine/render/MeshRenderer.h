#pragma once
// Draws its object's MeshFilter mesh with its first material.
#include "engine/render/Renderer.h"

namespace Engine {

class MeshRenderer final : public Renderer {
    CORVANE_OBJECT(MeshRenderer, Renderer)
public:
    Bounds bounds() const override;
    void Collect(std::vector<Render::DrawItem>& out) const override;

    template <class R>
    static void Describe(R&) {}
};

}  // namespace Engine
