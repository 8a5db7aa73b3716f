#pragma once
// Triangles to draw: positions with optional colours, two UV sets and normals, and triangle
// indices. The renderer uploads a mesh again only after it changed.
#include <cstdint>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/object/Object.h"

namespace Engine {

class Mesh final : public Object {
    CORVANE_OBJECT(Mesh, Object)
public:
    Mesh() = default;

    // A 1 x 1 quad in the xy plane facing -z, centred on the origin; a 1 x 1 x 1 cube.
    static Ref<Mesh> CreateQuad();
    static Ref<Mesh> CreateCube();

    const std::vector<Vector3>& vertices() const { return m_vertices; }
    // Setting fewer vertices than the triangles use throws ArgumentException at the next
    // set_triangles or draw, not here (the host sets vertices before triangles).
    void set_vertices(std::vector<Vector3> v);
    const std::vector<Color>& colors() const { return m_colors; }
    void set_colors(std::vector<Color> c);
    const std::vector<Vector2>& uv() const { return m_uv; }
    void set_uv(std::vector<Vector2> uv);
    const std::vector<Vector2>& uv2() const { return m_uv2; }
    void set_uv2(std::vector<Vector2> uv);
    const std::vector<Vector3>& normals() const { return m_normals; }
    void set_normals(std::vector<Vector3> n);
    const std::vector<int>& triangles() const { return m_triangles; }
    // Throws ArgumentException when the count is not a multiple of 3 or an index is out of range.
    void set_triangles(std::vector<int> t);
    int vertexCount() const { return static_cast<int>(m_vertices.size()); }

    const Bounds& bounds() const { return m_bounds; }
    void RecalculateBounds();
    void RecalculateNormals();
    void Clear();
    std::uint64_t version() const { return m_version; }

    template <class R>
    static void Describe(R& r);

private:
    std::vector<Vector3> m_vertices;
    std::vector<Color> m_colors;
    std::vector<Vector2> m_uv;
    std::vector<Vector2> m_uv2;
    std::vector<Vector3> m_normals;
    std::vector<int> m_triangles;
    Bounds m_bounds;
    std::uint64_t m_version = 1;
};

}  // namespace Engine
