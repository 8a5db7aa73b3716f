/*
 * Turns the cameras and the registered renderers into a list of device commands, then sends that
 * list or skips it when the device still holds the same picture. RenderFrame drops stale cache
 * entries, begins the device frame and runs RenderCamera for each camera, which collects items,
 * sorts them and joins quads into batches. SetViewport, Clear and Draw only record into frame_,
 * and Replay sends the record later. Uploads go to the device at once, so a mesh must not be
 * refilled with other data between the recording of its draw and the replay.
 */
#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/DebugLines.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/runtime/Application.h"

namespace Engine::Render {

namespace {

// The last queue value sorted as opaque: 2500 still is, 2501 is transparent.
constexpr int kOpaqueLast = 2500;

struct Sorted {
    // Points into Impl::items, which must not grow while the sorted list is in use.
    const DrawItem* item;
    int queue;
    float depth;  // in front of the camera
};

// A cache entry follows one host object; it goes when the object does.
template <class T>
struct Cached {
    // Shows that the host object is gone without keeping it alive.
    std::weak_ptr<const Object> owner;
    std::uint32_t id = 0;
    std::uint64_t version = 0;
};

// What a frame sends the device, kept so the next frame can tell whether it draws the same.
struct Command {
    enum class Kind : std::uint8_t { Viewport, Clear, Draw } kind = Kind::Draw;
    RectInt viewport;
    std::uint8_t flags = 0;
    Color color;
    DrawCall call;  // its uniforms and textures live in the frame's pools
    // Offsets, not pointers, because the pools may move in memory while the frame is still
    // growing.
    std::size_t uniformsAt = 0, uniformCount = 0, texturesAt = 0, textureCount = 0;
};

// Compares the value's bytes, so 0.0 and -0.0 count as different, which costs a redraw and nothing
// worse.
bool SameUniform(const Uniform& a, const Uniform& b) {
    return a.property == b.property && a.kind == b.kind && std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

// Leaves out uniforms and textures, since Draw empties those spans and SameAsLastFrame compares
// the pools instead. Meshes are compared by id, so new contents under an old id go unnoticed here;
// RenderFrame checks for uploads for that reason.
bool SameCall(const DrawCall& a, const DrawCall& b) {
    return a.primitive == b.primitive && a.program == b.program && a.mesh == b.mesh && a.firstIndex == b.firstIndex &&
           a.indexCount == b.indexCount && a.objectToWorld.m == b.objectToWorld.m &&
           a.viewProjection.m == b.viewProjection.m && a.state == b.state && a.scissorEnabled == b.scissorEnabled &&
           (!a.scissorEnabled || a.scissor == b.scissor) && a.unclipped == b.unclipped;
}

struct FrameRecord {
    std::vector<Command> commands;
    std::vector<Uniform> uniforms;
    std::vector<TextureSlot> textures;
    int width = 0, height = 0;
    std::uint64_t deviceFrame = 0;

    void Reset(int w, int h, std::uint64_t frame) {
        commands.clear();
        uniforms.clear();
        textures.clear();
        width = w;
        height = h;
        deviceFrame = frame;
    }
};

}  // namespace

struct SceneRenderer::Impl {
    FrameRecord frame_, last;
    std::unordered_map<const Shader*, ProgramId> programs;
    std::unordered_map<const Texture2D*, Cached<Texture2D>> textures;
    std::unordered_map<const Mesh*, Cached<Mesh>> meshes;
    TextureId white = 0;
    struct Batch {
        MeshId mesh = 0;
        std::vector<DeviceVertex> last;
    };
    std::vector<Batch> batches;
    // One index pattern shared by all batches; each uses as much of its start as it needs.
    std::vector<std::uint32_t> quadIndices;
    std::vector<DrawItem> items;
    std::vector<Sorted> sorted;
    std::vector<DeviceVertex> scratch;
    std::vector<Uniform> uniforms;
    std::vector<TextureSlot> slots;
    std::int64_t frame = 0;
    MeshId lines = 0;
    // Batches are numbered through the frame, all cameras together: each draw keeps its own
    // vertices until the frame is sent.
    std::size_t nextBatch = 0;
};

SceneRenderer::SceneRenderer(RenderDevice& device) : m_device(device), m_impl(std::make_unique<Impl>()) {
    const std::uint8_t white[] = {255, 255, 255, 255};
    TextureDesc desc;
    desc.width = desc.height = 1;
    m_impl->white = m_device.CreateTexture(desc, white);
}

SceneRenderer::~SceneRenderer() {
    Impl& d = *m_impl;
    for (auto& [s, p] : d.programs) m_device.DestroyProgram(p);
    for (auto& [t, c] : d.textures) m_device.DestroyTexture(c.id);
    for (auto& [m, c] : d.meshes) m_device.DestroyMesh(c.id);
    for (auto& b : d.batches) m_device.DestroyMesh(b.mesh);
    if (d.lines) m_device.DestroyMesh(d.lines);
    m_device.DestroyTexture(d.white);
}

void SceneRenderer::RenderFrame(int width, int height) {
    Impl& d = *m_impl;
    m_stats = {};
    ++d.frame;
    d.nextBatch = 0;
    // Drop GPU copies of objects that are gone.
    for (auto it = d.textures.begin(); it != d.textures.end();) {
        // The map key is a raw pointer, so expired() has to be tested first: only while the object
        // still exists may IsDestroyed() be called on it.
        if (it->second.owner.expired() || it->first->IsDestroyed()) {
            m_device.DestroyTexture(it->second.id);
            it = d.textures.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = d.meshes.begin(); it != d.meshes.end();) {
        if (it->second.owner.expired() || it->first->IsDestroyed()) {
            m_device.DestroyMesh(it->second.id);
            it = d.meshes.erase(it);
        } else {
            ++it;
        }
    }

    m_device.BeginFrame(width, height);
    d.frame_.Reset(width, height, m_device.keptFrame());
    std::vector<Camera*> cameras = Camera::allCameras();
    // Cameras with a higher depth draw later and so over the others; the stable sort keeps equal
    // ones in list order.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
    // With no camera, nothing else would clear away the previous picture.
    if (cameras.empty()) Clear(ClearAll, Color(0, 0, 0, 1));
    for (Camera* camera : cameras) RenderCamera(*camera, width, height);
    // Uploads during the frame change what a mesh or texture id stands for: drawn again.
    const bool uploaded = m_device.stats().meshUploads > 0 || m_device.stats().textureUploads > 0;
    m_stats.frameReused = !uploaded && SameAsLastFrame();
    if (!m_stats.frameReused) Replay();
    // Done for reused frames too, so the next comparison sees consecutive device frames. The older
    // record becomes the buffer for the next frame, which Reset empties.
    std::swap(d.frame_, d.last);
    m_device.EndFrame();
    const DeviceStats& ds = m_device.stats();
    m_stats.drawCalls = ds.drawCalls;
    m_stats.meshUploads += ds.meshUploads;
    m_stats.textureUploads = ds.textureUploads;
}

void SceneRenderer::RenderCamera(const Camera& camera, int width, int height) {
    Impl& d = *m_impl;
    ++m_stats.cameras;
    const Rect r = camera.pixelRect();
    // The screen the camera thinks in may differ from the frame (a resized window): scale.
    const float sx = static_cast<float>(width) / static_cast<float>(std::max(1, Screen::width()));
    // max guards against dividing by a screen size of 0. With a screen 800 wide and a frame 1600
    // wide, sx is 2, so a camera at x 400 with width 400 gets a viewport at 800 with width 800.
    const float sy = static_cast<float>(height) / static_cast<float>(std::max(1, Screen::height()));
    const RectInt viewport{static_cast<int>(std::lround(r.x * sx)), static_cast<int>(std::lround(r.y * sy)),
                           static_cast<int>(std::lround(r.width * sx)), static_cast<int>(std::lround(r.height * sy))};
    if (viewport.width <= 0 || viewport.height <= 0) return;
    SetViewport(viewport);
    switch (camera.clearFlags()) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: Clear(ClearAll, camera.backgroundColor()); break;
        // Colour is kept, so this camera draws on top of what earlier ones left.
        case CameraClearFlags::Depth: Clear(ClearDepth | ClearStencil, Color()); break;
        case CameraClearFlags::Nothing: break;
    }

    // Collect what the camera sees.
    d.items.clear();
    for (Renderer* renderer : Renderer::All()) {
        // Null entries are the slots of renderers that left the list.
        if (!renderer || renderer->IsDestroyed() || !renderer->gameObject()) continue;
        if (!(camera.cullingMask() & (1 << renderer->gameObject()->layer()))) continue;
        renderer->Collect(d.items);
    }
    m_stats.items += static_cast<std::int64_t>(d.items.size());
    const Matrix4x4 view = camera.worldToCameraMatrix();
    const Matrix4x4 viewProjection = camera.projectionMatrix() * view;
    d.sorted.clear();
    // From here d.items must stay unchanged, as the sorted entries point into it. Each item needs
    // a material, which is read untested. The view looks along negative z, so a centre at view z
    // -5 gets depth 5.
    for (const DrawItem& item : d.items)
        d.sorted.push_back({&item, item.material->renderQueue(), -view.MultiplyPoint3x4(item.center).z});
    // Near opaque items go first so that the depth test can reject what they hide; far transparent
    // items go first so that nearer ones blend over them. For depths 3 and 8 in one queue, 2000
    // draws 3 then 8, while 3000, with layer and order equal, draws 8 then 3.
    std::stable_sort(d.sorted.begin(), d.sorted.end(), [](const Sorted& a, const Sorted& b) {
        const bool ao = a.queue <= kOpaqueLast, bo = b.queue <= kOpaqueLast;
        if (ao != bo) return ao;
        if (ao) {
            if (a.queue != b.queue) return a.queue < b.queue;
            return a.depth < b.depth;
        }
        const Renderer* ra = a.item->renderer;
        const Renderer* rb = b.item->renderer;
        if (ra->sortingLayerID() != rb->sortingLayerID()) return ra->sortingLayerID() < rb->sortingLayerID();
        if (ra->sortingOrder() != rb->sortingOrder()) return ra->sortingOrder() < rb->sortingOrder();
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.depth != b.depth) return a.depth > b.depth;
        // Items of one renderer tie even here, and the stable sort leaves them in the order
        // Collect appended them.
        return ra->order() < rb->order();
    });

    // Gives 0 when the material has no usable shader, and the draw loop then skips the item. A
    // program is created once per shader and kept until the SceneRenderer is destroyed.
    auto program = [&](const Material& m) -> ProgramId {
        const Shader* shader = m.shader().get();
        if (!shader || !shader->program()) return 0;
        auto [it, inserted] = d.programs.try_emplace(shader, 0);
        if (inserted) it->second = m_device.CreateProgram(shader->program()->source);
        return it->second;
    };
    auto texture = [&](Texture2D* t) -> TextureId {
        if (!t || t->IsDestroyed() || t->width() == 0 || t->height() == 0) return d.white;
        auto [it, inserted] = d.textures.try_emplace(t);
        Cached<Texture2D>& c = it->second;
        // A new entry also has version 0, so the inserted test is needed for a texture whose own
        // version is still 0.
        if (inserted || c.version != t->version()) {
            const TextureDesc desc = t->desc();
            const std::vector<std::uint8_t> pixels = t->PixelsFromBottom();
            // Size or format may have changed with the version, so the texture is made anew,
            // unlike a mesh, which keeps its id and gets new contents.
            if (c.id) m_device.DestroyTexture(c.id);
            c.id = m_device.CreateTexture(desc, pixels.data());
            c.version = t->version();
            // Without an owner the entry would look expired, and RenderFrame would drop it at the
            // next frame.
            c.owner = t->weak_from_this();
        }
        return c.id;
    };
    auto mesh = [&](const Mesh* m) -> MeshId {
        auto [it, inserted] = d.meshes.try_emplace(m);
        Cached<Mesh>& c = it->second;
        if (inserted || c.version != m->version()) {
            if (!c.id) c.id = m_device.CreateMesh();
            d.scratch.clear();
            const auto& pos = m->vertices();
            // Positions set the vertex count. Colours, uvs and normals may be shorter, and a
            // vertex beyond their end keeps the DeviceVertex defaults.
            for (std::size_t k = 0; k < pos.size(); ++k) {
                DeviceVertex v;
                v.position = pos[k];
                if (k < m->colors().size()) v.color = Color32(m->colors()[k]);
                if (k < m->uv().size()) v.uv0 = m->uv()[k];
                if (k < m->uv2().size()) v.uv1 = {m->uv2()[k].x, m->uv2()[k].y, 0, 0};
                if (k < m->normals().size()) v.normal = m->normals()[k];
                d.scratch.push_back(v);
            }
            std::vector<std::uint32_t> indices(m->triangles().begin(), m->triangles().end());
            m_device.UpdateMesh(c.id, d.scratch, indices);
            c.version = m->version();
            c.owner = m->weak_from_this();
        }
        return c.id;
    };
    // Fills the parts of a call that depend on material and camera; program, mesh and transform
    // are the caller's. The material's values come after the globals, so a property set in both
    // appears twice, the material's last.
    auto bind = [&](DrawCall& call, Material& m, Texture2D* mainTexture) {
        d.uniforms.clear();
        for (const auto& [id, v] : Shader::globals())
            d.uniforms.push_back(v.scalar ? Uniform::Float(id, v.value.x) : Uniform::Vec(id, v.value));
        for (const auto& [id, v] : m.values())
            d.uniforms.push_back(v.scalar ? Uniform::Float(id, v.value.x) : Uniform::Vec(id, v.value));
        d.slots.clear();
        static const std::uint32_t mainTex = PropertyId("_MainTex");
        // An item's own texture replaces the material's _MainTex; the test after the loop adds it
        // when the material has no such entry.
        for (const auto& [id, t] : m.textures())
            d.slots.push_back({id, texture(id == mainTex && mainTexture ? mainTexture : t.get())});
        if (mainTexture && !m.textures().contains(mainTex)) d.slots.push_back({mainTex, texture(mainTexture)});
        // The spans view scratch vectors that the next bind overwrites, so Draw has to copy them
        // before that.
        call.uniforms = d.uniforms;
        call.textures = d.slots;
        call.state = m.renderState();
        call.viewProjection = viewProjection;
    };

    for (std::size_t i = 0; i < d.sorted.size();) {
        const DrawItem& first = *d.sorted[i].item;
        Material& material = *first.material;
        const ProgramId prog = program(material);
        if (!prog) {
            ++i;
            continue;
        }
        if (!first.isQuad) {
            DrawCall call;
            call.program = prog;
            call.mesh = mesh(first.mesh);
            call.unclipped = true;  // mesh vertices carry no clip rectangle
            bind(call, material, first.texture);
            call.objectToWorld = first.objectToWorld;
            Draw(call);
            ++i;
            continue;
        }
        // A run of quads with this material and texture: one draw.
        std::size_t j = i;
        d.scratch.clear();
        // One quad with a clip rectangle makes the whole draw count as clipped.
        bool unclipped = true;
        constexpr Vector4 kNoClip = DeviceVertex::noClip();
        // Only neighbours in sorted order are joined, since moving a quad past another item could
        // change what covers what. Quads with materials A, A, B, A give three draws. The first
        // quad matches itself, so the run holds at least one.
        while (j < d.sorted.size() && d.sorted[j].item->isQuad && d.sorted[j].item->material == first.material &&
               d.sorted[j].item->texture == first.texture) {
            for (const DeviceVertex& v : d.sorted[j].item->quad)
                unclipped = unclipped && v.clipRect.x == kNoClip.x && v.clipRect.y == kNoClip.y &&
                            v.clipRect.z == kNoClip.z && v.clipRect.w == kNoClip.w;
            d.scratch.insert(d.scratch.end(), std::begin(d.sorted[j].item->quad), std::end(d.sorted[j].item->quad));
            ++j;
        }
        const std::size_t quads = j - i;
        // The pattern grows to twice the need, so slowly growing runs seldom extend it. Starting
        // empty, a run of 3 quads stores 6, or 36 indices, and a later run of 5 needs only 30.
        if (d.quadIndices.size() < quads * 6) {
            const std::size_t have = d.quadIndices.size() / 6;
            for (std::size_t q = have; q < quads * 2; ++q) {
                const auto b = static_cast<std::uint32_t>(q * 4);
                // Two triangles per quad: the second quad has b = 4 and gets 4, 5, 6 and 6, 7, 4.
                d.quadIndices.insert(d.quadIndices.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
            }
        }
        if (d.nextBatch == d.batches.size()) d.batches.push_back({m_device.CreateMesh(), {}});
        Impl::Batch& batch = d.batches[d.nextBatch++];
        // Sizes are compared first, so memcmp stays inside both buffers. Indices need no check, as
        // the same vertex count means the same pattern. Batches are matched by their position in
        // the frame, so one added early shifts the later ones, which may then be sent again.
        if (batch.last.size() != d.scratch.size() ||
            std::memcmp(batch.last.data(), d.scratch.data(), d.scratch.size() * sizeof(DeviceVertex)) != 0) {
            m_device.UpdateMesh(batch.mesh, d.scratch,
                                std::span<const std::uint32_t>(d.quadIndices.data(), quads * 6));
            batch.last = d.scratch;
            ++m_stats.batchUploads;
        }
        // objectToWorld keeps its default, because quad vertices are already in world space.
        DrawCall call;
        call.program = prog;
        call.mesh = batch.mesh;
        call.indexCount = static_cast<std::uint32_t>(quads * 6);
        call.unclipped = unclipped;
        bind(call, material, first.texture);
        Draw(call);
        if (quads > 1) ++m_stats.batches;
        i = j;
    }

    if (DebugLines::overlayEnabled()) DrawDebugLines(viewProjection);
}

// Runs once per camera and refills the same mesh. That works although draws wait for Replay,
// because the lines come from DebugLines and only the matrix depends on the camera.
void SceneRenderer::DrawDebugLines(const Matrix4x4& viewProjection) {
    Impl& d = *m_impl;
    const auto& lines = DebugLines::Current();
    if (lines.empty()) return;
    const Shader* shader = Shader::Find("Unlit/Color").get();
    auto [it, inserted] = d.programs.try_emplace(shader, 0);
    if (inserted) it->second = m_device.CreateProgram(shader->program()->source);
    if (!d.lines) d.lines = m_device.CreateMesh();
    // Lines that ignore depth come last, in a draw of their own.
    d.scratch.clear();
    std::vector<std::uint32_t> indices;
    std::size_t tested = 0;
    // Two passes group the lines in one buffer, depth-tested ones first. With 3 tested and 2
    // untested lines, tested ends at 6 of 10 indices, so the second draw starts at index 6 and
    // takes 4.
    for (int pass = 0; pass < 2; ++pass)
        for (const DebugLines::Line& l : lines) {
            if (l.depthTest != (pass == 0)) continue;
            DeviceVertex a, b;
            a.position = l.start;
            b.position = l.end;
            a.color = b.color = Color32(l.color);
            indices.push_back(static_cast<std::uint32_t>(d.scratch.size()));
            d.scratch.push_back(a);
            indices.push_back(static_cast<std::uint32_t>(d.scratch.size()));
            d.scratch.push_back(b);
            if (pass == 0) tested = indices.size();
        }
    m_device.UpdateMesh(d.lines, d.scratch, indices);
    static const std::array<Uniform, 1> white{Uniform::Vec(PropertyId("_Color"), {1, 1, 1, 1})};
    for (int pass = 0; pass < 2; ++pass) {
        DrawCall call;
        call.primitive = Primitive::Lines;
        call.program = it->second;
        call.mesh = d.lines;
        call.firstIndex = pass == 0 ? 0 : static_cast<std::uint32_t>(tested);
        call.indexCount = static_cast<std::uint32_t>(pass == 0 ? tested : indices.size() - tested);
        if (call.indexCount == 0) continue;
        call.viewProjection = viewProjection;
        call.uniforms = white;
        call.state.cull = CullMode::Off;
        // Lines leave the depth buffer alone, so they can't hide anything drawn later.
        call.state.depthWrite = false;
        call.state.depthTest = pass == 0 ? CompareFunction::LessEqual : CompareFunction::Disabled;
        Draw(call);
    }
}

}  // namespace Engine::Render

namespace Engine::Render {

void SceneRenderer::SetViewport(const RectInt& viewport) {
    Command c;
    c.kind = Command::Kind::Viewport;
    c.viewport = viewport;
    m_impl->frame_.commands.push_back(c);
}

void SceneRenderer::Clear(std::uint8_t flags, const Color& color) {
    Command c;
    c.kind = Command::Kind::Clear;
    c.flags = flags;
    c.color = color;
    m_impl->frame_.commands.push_back(c);
}

void SceneRenderer::Draw(const DrawCall& call) {
    FrameRecord& f = m_impl->frame_;
    Command c;
    c.call = call;
    c.uniformsAt = f.uniforms.size();
    c.uniformCount = call.uniforms.size();
    f.uniforms.insert(f.uniforms.end(), call.uniforms.begin(), call.uniforms.end());
    c.texturesAt = f.textures.size();
    c.textureCount = call.textures.size();
    f.textures.insert(f.textures.end(), call.textures.begin(), call.textures.end());
    // These still view the caller's buffers, which will be reused; the offsets replace them.
    c.call.uniforms = {};
    c.call.textures = {};
    f.commands.push_back(c);
}

bool SceneRenderer::SameAsLastFrame() const {
    const FrameRecord& f = m_impl->frame_;
    const FrameRecord& l = m_impl->last;
    // The device must still hold the last frame's pixels: it keeps them, and nobody else
    // began a frame on it since.
    if (f.deviceFrame == 0 || l.deviceFrame + 1 != f.deviceFrame) return false;
    if (f.width != l.width || f.height != l.height || f.commands.size() != l.commands.size()) return false;
    if (f.textures.size() != l.textures.size() || f.uniforms.size() != l.uniforms.size()) return false;
    for (std::size_t i = 0; i < f.uniforms.size(); ++i)
        if (!SameUniform(f.uniforms[i], l.uniforms[i])) return false;
    for (std::size_t i = 0; i < f.textures.size(); ++i)
        if (f.textures[i].property != l.textures[i].property || f.textures[i].texture != l.textures[i].texture)
            return false;
    for (std::size_t i = 0; i < f.commands.size(); ++i) {
        const Command& a = f.commands[i];
        const Command& b = l.commands[i];
        // Pools that match as a whole, together with equal offsets, mean that each draw has the
        // same uniforms and textures.
        if (a.kind != b.kind || a.uniformsAt != b.uniformsAt || a.uniformCount != b.uniformCount ||
            a.texturesAt != b.texturesAt || a.textureCount != b.textureCount)
            return false;
        switch (a.kind) {
            case Command::Kind::Viewport:
                if (!(a.viewport == b.viewport)) return false;
                break;
            case Command::Kind::Clear:
                if (a.flags != b.flags || !(a.color == b.color)) return false;
                break;
            case Command::Kind::Draw:
                if (!SameCall(a.call, b.call)) return false;
                break;
        }
    }
    return true;
}

void SceneRenderer::Replay() {
    const FrameRecord& f = m_impl->frame_;
    for (const Command& c : f.commands) {
        switch (c.kind) {
            case Command::Kind::Viewport: m_device.SetViewport(c.viewport); break;
            case Command::Kind::Clear: m_device.Clear(c.flags, c.color); break;
            case Command::Kind::Draw: {
                // The spans are set on a copy, so the record itself stays free of pointers.
                // Recording is over, so the pools no longer move while the call is sent.
                DrawCall call = c.call;
                call.uniforms = std::span<const Uniform>(f.uniforms.data() + c.uniformsAt, c.uniformCount);
                call.textures = std::span<const TextureSlot>(f.textures.data() + c.texturesAt, c.textureCount);
                m_device.Draw(call);
                break;
            }
        }
    }
}

}  // namespace Engine::Render
