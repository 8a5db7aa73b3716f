/*
 * Checks render calls and keeps copies of what they were given, so a frame can be inspected
 * afterwards. Resources sit in maps by id; Draw looks its ids up there and copies the data out, so
 * later updates or destruction do not alter a recorded draw. SetViewport, Clear, Draw and EndFrame
 * need an open frame, while resource calls work at any time. The recorded lists stay readable
 * after EndFrame until the next BeginFrame empties them.
 */
#include "engine/render/RecordingDevice.h"

#include "engine/base/Exceptions.h"

namespace Engine::Render {

const Uniform* RecordedDraw::FindUniform(std::string_view name) const {
    // PropertyId registers a name it has not met, so asking for an unknown one adds it to the
    // table and then finds no match here.
    const std::uint32_t id = PropertyId(name);
    for (const Uniform& u : uniforms)
        if (u.property == id) return &u;
    return nullptr;
}

TextureId RecordedDraw::FindTexture(std::string_view name) const {
    const std::uint32_t id = PropertyId(name);
    for (const TextureSlot& t : textures)
        if (t.property == id) return t.texture;
    return 0;
}

TextureId RecordingDevice::CreateTexture(const TextureDesc& desc, const std::uint8_t*) {
    if (desc.width <= 0 || desc.height <= 0) throw ArgumentException("a texture needs a positive size");
    // Textures, programs and meshes draw on one counter that starts at 1, which leaves 0 to mean
    // no texture.
    const TextureId id = m_nextId++;
    m_textures[id] = desc;
    ++m_stats.textureUploads;
    return id;
}

void RecordingDevice::UpdateTexture(TextureId texture, const RectInt& region, const std::uint8_t*) {
    auto it = m_textures.find(texture);
    if (it == m_textures.end()) throw ArgumentException("no texture " + std::to_string(texture));
    // The region may touch the edges: in a texture 64 wide, x = 32 with width 32 passes and x = 33
    // throws. An empty region passes and still counts as an upload.
    if (region.x < 0 || region.y < 0 || region.width < 0 || region.height < 0 ||
        region.x + region.width > it->second.width || region.y + region.height > it->second.height)
        throw ArgumentException("the region lies outside the texture");
    ++m_stats.textureUploads;
}

void RecordingDevice::DestroyTexture(TextureId texture) { m_textures.erase(texture); }

ProgramId RecordingDevice::CreateProgram(const ProgramSource& source) {
    const ProgramId id = m_nextId++;
    m_programs[id] = source.name;
    return id;
}

void RecordingDevice::DestroyProgram(ProgramId program) { m_programs.erase(program); }

MeshId RecordingDevice::CreateMesh() {
    const MeshId id = m_nextId++;
    // Indexing the map inserts an empty mesh, which UpdateMesh needs to find.
    m_meshes[id];
    return id;
}

void RecordingDevice::UpdateMesh(MeshId mesh, std::span<const DeviceVertex> vertices,
                                 std::span<const std::uint32_t> indices) {
    auto it = m_meshes.find(mesh);
    if (it == m_meshes.end()) throw ArgumentException("no mesh " + std::to_string(mesh));
    // All indices are checked before anything is assigned, so a throw leaves the mesh's old data
    // whole.
    for (std::uint32_t i : indices)
        if (i >= vertices.size()) throw ArgumentException("a triangle index lies past the vertices");
    it->second.vertices.assign(vertices.begin(), vertices.end());
    it->second.indices.assign(indices.begin(), indices.end());
    ++m_stats.meshUploads;
}

void RecordingDevice::DestroyMesh(MeshId mesh) { m_meshes.erase(mesh); }

void RecordingDevice::BeginFrame(int width, int height) {
    // Both tests come before any change, so a refused call keeps the previous frame's records.
    if (m_inFrame) throw InvalidOperationException("BeginFrame inside a frame");
    if (width <= 0 || height <= 0) throw ArgumentException("a frame needs a positive size");
    m_inFrame = true;
    m_width = width;
    m_height = height;
    m_viewport = {0, 0, width, height};
    m_draws.clear();
    m_clears.clear();
    // Uploads made before this call drop out of the counters; only those after it count towards
    // the frame.
    m_stats = {};
    ++m_frames;
}

void RecordingDevice::RequireFrame(const char* what) const {
    if (!m_inFrame) throw InvalidOperationException(std::string(what) + " outside a frame");
}

void RecordingDevice::SetViewport(const RectInt& viewport) {
    RequireFrame("SetViewport");
    m_viewport = viewport;
}

void RecordingDevice::Clear(std::uint8_t flags, const Color& color, float depth, std::uint8_t stencil) {
    RequireFrame("Clear");
    m_clears.push_back({flags, color, depth, stencil, m_viewport});
    ++m_stats.clears;
}

void RecordingDevice::Draw(const DrawCall& call) {
    RequireFrame("Draw");
    auto program = m_programs.find(call.program);
    if (program == m_programs.end()) throw ArgumentException("no program " + std::to_string(call.program));
    auto mesh = m_meshes.find(call.mesh);
    if (mesh == m_meshes.end()) throw ArgumentException("no mesh " + std::to_string(call.mesh));
    const auto& indices = mesh->second.indices;
    const std::size_t first = call.firstIndex;
    // A count of 0 means the rest of the mesh: 12 indices from first = 6 give 6. For first = 15
    // the min stops the subtraction from wrapping, the count is 0, and the range test below
    // throws.
    const std::size_t count = call.indexCount == 0 ? indices.size() - std::min(first, indices.size())
                                                   : call.indexCount;
    if (first + count > indices.size()) throw ArgumentException("the draw range lies past the mesh's indices");
    for (const TextureSlot& t : call.textures)
        if (t.texture != 0 && !m_textures.contains(t.texture))
            throw ArgumentException("no texture " + std::to_string(t.texture));

    RecordedDraw d;
    d.primitive = call.primitive;
    d.program = program->second;
    // The whole vertex list is copied even for a partial range, because the indices keep their
    // original numbering.
    d.vertices = mesh->second.vertices;
    d.indices.assign(indices.begin() + static_cast<std::ptrdiff_t>(first),
                     indices.begin() + static_cast<std::ptrdiff_t>(first + count));
    d.objectToWorld = call.objectToWorld;
    d.viewProjection = call.viewProjection;
    d.state = call.state;
    d.unclipped = call.unclipped;
    // The scissor stays empty when disabled, which tells it apart from a rectangle of zero size.
    if (call.scissorEnabled) d.scissor = call.scissor;
    d.viewport = m_viewport;
    d.uniforms.assign(call.uniforms.begin(), call.uniforms.end());
    d.textures.assign(call.textures.begin(), call.textures.end());
    m_draws.push_back(std::move(d));
    ++m_stats.drawCalls;
    if (call.primitive == Primitive::Triangles) m_stats.triangles += static_cast<std::int64_t>(count / 3);
    // Counts indices, not distinct vertices: a quad of 4 vertices and 6 indices adds 2 triangles
    // and 6 here.
    m_stats.vertices += static_cast<std::int64_t>(count);
}

void RecordingDevice::EndFrame() {
    RequireFrame("EndFrame");
    m_inFrame = false;
}

// No pixels exist, so the result is empty even after a frame.
std::vector<std::uint8_t> RecordingDevice::ReadPixels() { return {}; }

const TextureDesc* RecordingDevice::FindTextureDesc(TextureId texture) const {
    auto it = m_textures.find(texture);
    return it == m_textures.end() ? nullptr : &it->second;
}

}  // namespace Engine::Render
