/*
 * Holds vertex attributes and triangle indices as separate arrays, each replaced whole by its
 * setter, which raises the version so that a changed mesh can be told from an uploaded one.
 * Indices are checked against the vertices present at that moment, so vertices must be set before
 * triangles. Bounds follow the vertices by themselves, whereas normals are derived only on
 * request. The quad and cube are built through the same setters in that order.
 */
#include "engine/render/Mesh.h"

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void Mesh::Describe(R& r) {
    r.property("vertices", &Mesh::vertices, &Mesh::set_vertices);
    r.property("colors", &Mesh::colors, &Mesh::set_colors);
    r.property("uv", &Mesh::uv, &Mesh::set_uv);
    r.property("uv2", &Mesh::uv2, &Mesh::set_uv2);
    r.property("normals", &Mesh::normals, &Mesh::set_normals);
    r.property("triangles", &Mesh::triangles, &Mesh::set_triangles);
    r.property("vertexCount", &Mesh::vertexCount);
    r.method("RecalculateBounds", &Mesh::RecalculateBounds);
    r.method("RecalculateNormals", &Mesh::RecalculateNormals);
    r.method("Clear", &Mesh::Clear);
}

CORVANE_DEFINE_TYPE(Mesh, "Mesh")

void Mesh::set_vertices(std::vector<Vector3> v) {
    m_vertices = std::move(v);
    RecalculateBounds();
    ++m_version;
}
void Mesh::set_colors(std::vector<Color> c) { m_colors = std::move(c); ++m_version; }
void Mesh::set_uv(std::vector<Vector2> uv) { m_uv = std::move(uv); ++m_version; }
void Mesh::set_uv2(std::vector<Vector2> uv) { m_uv2 = std::move(uv); ++m_version; }
void Mesh::set_normals(std::vector<Vector3> n) { m_normals = std::move(n); ++m_version; }

// Both checks run before the move, so a rejected list leaves the old triangles and version in
// place. With 4 vertices, index 3 passes and 4 throws; an empty list is accepted.
void Mesh::set_triangles(std::vector<int> t) {
    if (t.size() % 3 != 0) throw ArgumentException("the triangle list's length must be a multiple of 3");
    for (int i : t)
        if (i < 0 || i >= vertexCount())
            throw ArgumentException("a triangle refers to vertex " + std::to_string(i) + " of " +
                                    std::to_string(vertexCount()));
    m_triangles = std::move(t);
    ++m_version;
}

void Mesh::RecalculateBounds() {
    if (m_vertices.empty()) {
        m_bounds = {};
        return;
    }
    // Starting from the first vertex instead of zero keeps the origin out of the box when the mesh
    // lies away from it.
    Vector3 mn = m_vertices[0], mx = m_vertices[0];
    for (const Vector3& v : m_vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    m_bounds.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(m_vertices.size());
    // Written as k + 2 < size because size() - 2 would wrap around for an empty list.
    for (std::size_t k = 0; k + 2 < m_triangles.size(); k += 3) {
        const auto a = static_cast<std::size_t>(m_triangles[k]), b = static_cast<std::size_t>(m_triangles[k + 1]),
                   c = static_cast<std::size_t>(m_triangles[k + 2]);
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // larger triangles weigh more at shared vertices. For the quad's first triangle, (0, 1, 0)
        // x (1, 1, 0) gives (0, 0, -1), matching the normals CreateQuad sets.
        const Vector3 face = Vector3::Cross(m_vertices[b] - m_vertices[a], m_vertices[c] - m_vertices[a]);
        n[a] = n[a] + face;
        n[b] = n[b] + face;
        n[c] = n[c] + face;
    }
    for (Vector3& v : n) v = v.normalized();
    m_normals = std::move(n);
    ++m_version;
}

void Mesh::Clear() {
    m_vertices.clear();
    m_colors.clear();
    m_uv.clear();
    m_uv2.clear();
    m_normals.clear();
    m_triangles.clear();
    m_bounds = {};
    ++m_version;
}

Ref<Mesh> Mesh::CreateQuad() {
    auto mesh = New<Mesh>();
    mesh->set_name("Quad");
    // Clockwise seen from -z (the camera's usual side), as front faces wind in a left-handed world.
    mesh->set_vertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    mesh->set_uv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    mesh->set_normals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    // The two triangles share the diagonal from corner 0 to corner 2.
    mesh->set_triangles({0, 1, 2, 2, 3, 0});
    return mesh;
}

Ref<Mesh> Mesh::CreateCube() {
    auto mesh = New<Mesh>();
    mesh->set_name("Cube");
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int> t;
    // Each face: its normal and two axes spanning it, so that (u x v) points inward and the
    // corners run clockwise seen from outside.
    const Vector3 faces[6][3] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& f : faces) {
        // Faces share no vertices, since a cube corner needs a different normal on each of its
        // three faces: 24 vertices in all. The second face starts at base 4, so its indices are 4,
        // 5, 6, 6, 7, 4.
        const int base = static_cast<int>(v.size());
        // Halving gives the face's centre and half edges. The first face has centre (0, 0, -0.5),
        // and its first corner is (-0.5, -0.5, -0.5).
        const Vector3 c = f[0] * 0.5f, u = f[1] * 0.5f, w = f[2] * 0.5f;
        v.push_back(c - u - w);
        v.push_back(c - u + w);
        v.push_back(c + u + w);
        v.push_back(c + u - w);
        for (int k = 0; k < 4; ++k) n.push_back(f[0]);
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        t.insert(t.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    mesh->set_vertices(std::move(v));
    mesh->set_uv(std::move(uv));
    mesh->set_normals(std::move(n));
    mesh->set_triangles(std::move(t));
    return mesh;
}

}  // namespace Engine
