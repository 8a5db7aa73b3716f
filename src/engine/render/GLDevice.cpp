/*
 * Turns textures, programs, meshes and draw calls into GL calls that render into an offscreen
 * framebuffer. Resources live in maps keyed by ids, and uploads replace their contents in place. A
 * frame runs BeginFrame, then Clear and Draw in any number, then EndFrame; its pixels can
 * afterwards be read back or copied to the window. Impl remembers the program, render state and
 * scissor that GL holds, so code that changes those directly must also correct the record.
 */
#include "engine/render/GLDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/base/Exceptions.h"

namespace Engine::Render {

namespace {

// Fixed attribute slots, used both by CreateProgram when it links and by CreateMesh when it
// describes the vertex layout. Since both sides agree on them, one vertex array works with every
// program; changing a slot in only one place would feed shaders the wrong data.
constexpr GLuint kPosition = 0, kColor = 1, kTexCoord0 = 2, kTexCoord1 = 3, kNormal = 4, kClipRect = 5;

// Disabled has no GL comparison of its own and ends as GL_ALWAYS. For the depth test ApplyState
// catches it earlier and switches the test off instead, which also stops depth writes.
GLenum ToGL(CompareFunction f) {
    switch (f) {
        case CompareFunction::Never: return GL_NEVER;
        case CompareFunction::Less: return GL_LESS;
        case CompareFunction::Equal: return GL_EQUAL;
        case CompareFunction::LessEqual: return GL_LEQUAL;
        case CompareFunction::Greater: return GL_GREATER;
        case CompareFunction::NotEqual: return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual: return GL_GEQUAL;
        case CompareFunction::Disabled:
        case CompareFunction::Always: break;
    }
    return GL_ALWAYS;
}

GLenum ToGL(StencilOp op) {
    switch (op) {
        case StencilOp::Keep: return GL_KEEP;
        case StencilOp::Zero: return GL_ZERO;
        case StencilOp::Replace: return GL_REPLACE;
        case StencilOp::IncrementSaturate: return GL_INCR;
        case StencilOp::DecrementSaturate: return GL_DECR;
        case StencilOp::Invert: return GL_INVERT;
        case StencilOp::IncrementWrap: return GL_INCR_WRAP;
        case StencilOp::DecrementWrap: return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

GLenum ToGL(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::DstColor: return GL_DST_COLOR;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::OneMinusDstColor: return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::DstAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

GLint ToGL(TextureWrapMode w) {
    switch (w) {
        case TextureWrapMode::Repeat: return GL_REPEAT;
        case TextureWrapMode::Mirror: return GL_MIRRORED_REPEAT;
        case TextureWrapMode::Clamp: break;
    }
    return GL_CLAMP_TO_EDGE;
}

// GL counts the terminating zero in the length, and reports 0 when there is no log. The buffer
// therefore has at least one byte, and returning through c_str() cuts the string at the first
// zero, so no padding reaches the exception text.
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.c_str();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.c_str();
}

}  // namespace

struct GLDevice::Impl {
    // Holds GL names without owning them: destroying a Program frees no GL object, so whoever
    // drops one must call glDeleteProgram for it and for its unclipped variant.
    struct Program {
        GLuint id = 0;
        std::string name;
        GLint objectToWorld = -1;
        GLint viewProjection = -1;
        std::unordered_map<std::uint32_t, GLint> locations;
        // The same program built with CORVANE_NO_CLIP, for draws whose vertices clip nothing
        // (when the fragment stage knows that switch).
        std::unique_ptr<Program> unclipped;

        // Asks GL once per property and keeps the answer, including -1 for a uniform the program
        // lacks. The cache sits in each Program because the clipped and unclipped builds are
        // linked separately and may place the same uniform differently.
        GLint Location(std::uint32_t property) {
            auto [it, inserted] = locations.try_emplace(property, -1);
            if (inserted) it->second = glGetUniformLocation(id, PropertyName(property).c_str());
            return it->second;
        }
    };
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        // Stays 0 until UpdateMesh runs, which makes Draw return early for a mesh that was created
        // but never filled.
        std::size_t indexCount = 0;
    };
    struct Texture {
        GLuint id = 0;
        TextureDesc desc;
    };

    bool es = true;
    std::unordered_map<TextureId, Texture> textures;
    std::unordered_map<ProgramId, Program> programs;
    std::unordered_map<MeshId, Mesh> meshes;
    // One counter serves textures, programs and meshes, so an id of one kind does not match a live
    // object of another. It starts at 1, leaving 0 free for Draw to read as "no texture", and
    // destroying an object does not give its id back.
    std::uint32_t nextId = 1;

    GLuint fbo = 0, color = 0, depthStencil = 0;
    int width = 0, height = 0;
    RectInt viewport;
    bool inFrame = false;
    std::uint64_t frames = 0;  // frames begun
    // No draw wrote depth since the whole depth buffer was cleared to the far plane: a test
    // that passes everything nearer or equal cannot fail, and is left off (less fill work).
    bool depthAtFar = false;

    // What GL holds now, so unchanged state is not sent again.
    bool stateKnown = false;
    RenderState state;
    GLuint boundProgram = 0;
    bool scissorOn = false;
    RectInt scissor;

    // Zeroing the names makes a second call do nothing and tells EnsureFramebuffer, ReadPixels and
    // BlitToDefault that there is no framebuffer.
    void ReleaseFramebuffer() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
        fbo = color = depthStencil = 0;
    }

    // Keeps the framebuffer while the size is unchanged and otherwise rebuilds it, losing its
    // contents. The new size is recorded only after the completeness check; a failure leaves fbo
    // at 0, so the next call builds again even for the same size.
    void EnsureFramebuffer(int w, int h) {
        if (fbo && w == width && h == height) return;
        ReleaseFramebuffer();
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            ReleaseFramebuffer();
            throw InvalidOperationException("the framebuffer cannot be completed (status " + std::to_string(status) + ")");
        }
        width = w;
        height = h;
    }

    // Sends only the groups that differ from the last state applied. When stateKnown is false,
    // every group is sent, because the record may no longer match GL. Any code that touches
    // blending, masks, depth, culling or stencil outside this method has to clear stateKnown, as
    // Clear and BlitToDefault do.
    void ApplyState(const RenderState& s) {
        const bool all = !stateKnown;
        if (all || s.blend != state.blend) {
            if (s.blend.enabled) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(ToGL(s.blend.src), ToGL(s.blend.dst), ToGL(s.blend.srcAlpha), ToGL(s.blend.dstAlpha));
            } else {
                glDisable(GL_BLEND);
            }
        }
        if (all || s.depthTest != state.depthTest) {
            if (s.depthTest == CompareFunction::Disabled) {
                glDisable(GL_DEPTH_TEST);
            } else {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(ToGL(s.depthTest));
            }
        }
        if (all || s.depthWrite != state.depthWrite) glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
        if (all || s.cull != state.cull) {
            if (s.cull == CullMode::Off) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(s.cull == CullMode::Front ? GL_FRONT : GL_BACK);
            }
        }
        if (all || s.colorMask != state.colorMask)
            glColorMask((s.colorMask & ColorWriteRed) != 0, (s.colorMask & ColorWriteGreen) != 0,
                        (s.colorMask & ColorWriteBlue) != 0, (s.colorMask & ColorWriteAlpha) != 0);
        if (all || s.stencil != state.stencil) {
            if (s.stencil.enabled()) {
                glEnable(GL_STENCIL_TEST);
                glStencilFunc(ToGL(s.stencil.comparison), s.stencil.reference, s.stencil.readMask);
                glStencilMask(s.stencil.writeMask);
                glStencilOp(ToGL(s.stencil.fail), ToGL(s.stencil.zFail), ToGL(s.stencil.pass));
            } else {
                glDisable(GL_STENCIL_TEST);
            }
        }
        state = s;
        stateKnown = true;
    }

    // The scissor has its own record, which stateKnown does not reset, so scissor changes must go
    // through here. While the test is off the rectangle is not sent, and the stored one remains
    // what GL last received; switching on again with that same rectangle needs only glEnable.
    void ApplyScissor(bool on, const RectInt& r) {
        if (on != scissorOn) {
            if (on) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
            scissorOn = on;
        }
        if (on && !(r == scissor)) {
            glScissor(r.x, r.y, r.width, r.height);
            scissor = r;
        }
    }

    GLuint Compile(GLenum kind, const std::string& body, const std::string& name, const char* defines = "") {
        const std::string header = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                      : "#version 330 core\n";
        const std::string text = header + defines + "#line 1\n" + body;
        const char* source = text.c_str();
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            const std::string log = ShaderLog(shader);
            glDeleteShader(shader);
            throw InvalidOperationException("the " + std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                            " shader of \"" + name + "\" does not compile: " + log);
        }
        return shader;
    }
};

GLDevice::GLDevice(bool es) : m_impl(std::make_unique<Impl>()) {
    m_impl->es = es;
    // Pixel rows carry no padding, in agreement with the width * 4 bytes per row that ReadPixels
    // allocates.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Front faces wind clockwise on screen, as meshes of a left-handed world are authored.
    glFrontFace(GL_CW);
}

// The maps hold only GL names, whose objects would outlive them, so each is deleted by hand. This
// needs the context to be current still.
GLDevice::~GLDevice() {
    Impl& d = *m_impl;
    for (auto& [id, t] : d.textures) glDeleteTextures(1, &t.id);
    for (auto& [id, p] : d.programs) {
        glDeleteProgram(p.id);
        if (p.unclipped) glDeleteProgram(p.unclipped->id);
    }
    for (auto& [id, m] : d.meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    d.ReleaseFramebuffer();
}

// The size is checked before any GL name is generated, so a rejected texture leaves nothing
// behind. With a null rgba GL allocates the storage but leaves its contents undefined until
// UpdateTexture fills it.
TextureId GLDevice::CreateTexture(const TextureDesc& desc, const std::uint8_t* rgba) {
    if (desc.width <= 0 || desc.height <= 0) throw ArgumentException("a texture needs a positive size");
    Impl::Texture t;
    t.desc = desc;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, desc.width, desc.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter must always be set: GL's default expects mipmaps, and a texture without
    // them would then be incomplete. With mipmaps, Bilinear blends texels within the nearest
    // level, while the remaining case also blends between two levels.
    GLint minFilter = desc.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    if (desc.mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        minFilter = desc.filter == FilterMode::Point      ? GL_NEAREST_MIPMAP_NEAREST
                    : desc.filter == FilterMode::Bilinear ? GL_LINEAR_MIPMAP_NEAREST
                                                          : GL_LINEAR_MIPMAP_LINEAR;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, desc.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, ToGL(desc.wrapU));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, ToGL(desc.wrapV));
    const TextureId id = m_impl->nextId++;
    m_impl->textures.emplace(id, t);
    ++m_stats.textureUploads;
    return id;
}

// Replaces part of the top level, from tightly packed RGBA rows. The region may touch the edge but
// not cross it: in a texture 64 wide, x = 60 with width 4 passes and width 5 throws. Smaller
// mipmap levels are derived from the top one, so they are regenerated after each change.
void GLDevice::UpdateTexture(TextureId texture, const RectInt& r, const std::uint8_t* rgba) {
    auto it = m_impl->textures.find(texture);
    if (it == m_impl->textures.end()) throw ArgumentException("no texture " + std::to_string(texture));
    const TextureDesc& desc = it->second.desc;
    if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + r.width > desc.width ||
        r.y + r.height > desc.height)
        throw ArgumentException("the region lies outside the texture");
    glBindTexture(GL_TEXTURE_2D, it->second.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (desc.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    ++m_stats.textureUploads;
}

// An unknown id is ignored, as in the other Destroy methods. No record of bound textures needs
// correcting, because Draw binds the textures it uses on every call.
void GLDevice::DestroyTexture(TextureId texture) {
    auto it = m_impl->textures.find(texture);
    if (it == m_impl->textures.end()) return;
    glDeleteTextures(1, &it->second.id);
    m_impl->textures.erase(it);
}

ProgramId GLDevice::CreateProgram(const ProgramSource& source) {
    Impl& d = *m_impl;
    // Builds one complete program, with the extra defines going to the fragment stage only. Each
    // failure deletes the GL objects made so far before it throws, so the caller receives either a
    // linked program or nothing to clean up.
    auto link = [&](const char* fragmentDefines) {
        const GLuint vs = d.Compile(GL_VERTEX_SHADER, source.vertex, source.name);
        GLuint fs = 0;
        try {
            fs = d.Compile(GL_FRAGMENT_SHADER, source.fragment, source.name, fragmentDefines);
        } catch (...) {
            glDeleteShader(vs);
            throw;
        }
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Attribute slots take effect at link time, so they have to be bound before glLinkProgram.
        glBindAttribLocation(program, kPosition, "a_Position");
        glBindAttribLocation(program, kColor, "a_Color");
        glBindAttribLocation(program, kTexCoord0, "a_TexCoord0");
        glBindAttribLocation(program, kTexCoord1, "a_TexCoord1");
        glBindAttribLocation(program, kNormal, "a_Normal");
        glBindAttribLocation(program, kClipRect, "a_ClipRect");
        glLinkProgram(program);
        // GL keeps an attached shader alive until its program is deleted, so the names can be
        // given up here whether or not linking succeeded.
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            const std::string log = ProgramLog(program);
            glDeleteProgram(program);
            throw InvalidOperationException("the program \"" + source.name + "\" does not link: " + log);
        }
        auto p = std::make_unique<Impl::Program>();
        p->id = program;
        p->name = source.name;
        p->objectToWorld = glGetUniformLocation(program, "u_ObjectToWorld");
        p->viewProjection = glGetUniformLocation(program, "u_ViewProjection");
        return p;
    };
    std::unique_ptr<Impl::Program> p = link("");
    // Dropping the per-fragment clip test saves the rasteriser its varyings and discard.
    if (source.fragment.find("CORVANE_NO_CLIP") != std::string::npos) {
        try {
            p->unclipped = link("#define CORVANE_NO_CLIP 1\n");
        } catch (...) {
            // The first program is not in the map yet and its struct frees no GL object, so it
            // would leak if the variant failed to build.
            glDeleteProgram(p->id);
            throw;
        }
    }
    const ProgramId id = d.nextId++;
    d.programs.emplace(id, std::move(*p));
    return id;
}

void GLDevice::DestroyProgram(ProgramId program) {
    auto it = m_impl->programs.find(program);
    if (it == m_impl->programs.end()) return;
    const GLuint variant = it->second.unclipped ? it->second.unclipped->id : 0;
    // GL may hand a deleted name out again. If boundProgram kept the old value, a new program with
    // that name would look already bound and Draw would skip glUseProgram. Both builds are
    // checked, since either may be the bound one.
    if (m_impl->boundProgram == it->second.id || (variant && m_impl->boundProgram == variant)) {
        glUseProgram(0);
        m_impl->boundProgram = 0;
    }
    glDeleteProgram(it->second.id);
    if (variant) glDeleteProgram(variant);
    m_impl->programs.erase(it);
}

// Records the vertex layout and the index buffer in a vertex array object, so Draw has to bind
// only that. The buffers hold no data until UpdateMesh.
MeshId GLDevice::CreateMesh() {
    Impl::Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    const GLsizei stride = sizeof(DeviceVertex);
    auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(kPosition);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DeviceVertex, position)));
    glEnableVertexAttribArray(kColor);
    // Colour is four bytes, normalised so that 255 reaches the shader as 1.0 and 0 as 0.0.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(DeviceVertex, color)));
    glEnableVertexAttribArray(kTexCoord0);
    glVertexAttribPointer(kTexCoord0, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(DeviceVertex, uv0)));
    glEnableVertexAttribArray(kTexCoord1);
    glVertexAttribPointer(kTexCoord1, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(DeviceVertex, uv1)));
    glEnableVertexAttribArray(kNormal);
    glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(DeviceVertex, normal)));
    glEnableVertexAttribArray(kClipRect);
    glVertexAttribPointer(kClipRect, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(DeviceVertex, clipRect)));
    // Unbinding matters because the index buffer binding belongs to the vertex array: a later bind
    // of another index buffer would otherwise change this mesh.
    glBindVertexArray(0);
    const MeshId id = m_impl->nextId++;
    m_impl->meshes.emplace(id, m);
    return id;
}

// Replaces the whole mesh. Every index is checked before anything is uploaded, so a bad one throws
// and leaves the old contents usable. With 4 vertices the highest valid index is 3. Empty indices
// are accepted and make later draws of the mesh do nothing.
void GLDevice::UpdateMesh(MeshId mesh, std::span<const DeviceVertex> vertices, std::span<const std::uint32_t> indices) {
    auto it = m_impl->meshes.find(mesh);
    if (it == m_impl->meshes.end()) throw ArgumentException("no mesh " + std::to_string(mesh));
    for (std::uint32_t i : indices)
        if (i >= vertices.size()) throw ArgumentException("a triangle index lies past the vertices");
    Impl::Mesh& m = it->second;
    glBindVertexArray(m.vao);
    // The index buffer comes with the vertex array, but the GL_ARRAY_BUFFER binding does not, so
    // the vertex buffer is bound explicitly.
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size_bytes()), vertices.data(), GL_DYNAMIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size_bytes()), indices.data(),
                 GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    m.indexCount = indices.size();
    ++m_stats.meshUploads;
}

void GLDevice::DestroyMesh(MeshId mesh) {
    auto it = m_impl->meshes.find(mesh);
    if (it == m_impl->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ibo);
    m_impl->meshes.erase(it);
}

// Opens a frame without clearing it, so depth is not assumed to be at the far plane. The frame
// flag is set after EnsureFramebuffer, which can throw; a failed start thus leaves the device
// outside a frame. Statistics restart here, which also discards uploads counted since the previous
// frame ended.
void GLDevice::BeginFrame(int width, int height) {
    Impl& d = *m_impl;
    if (d.inFrame) throw InvalidOperationException("BeginFrame inside a frame");
    if (width <= 0 || height <= 0) throw ArgumentException("a frame needs a positive size");
    d.EnsureFramebuffer(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    d.inFrame = true;
    ++d.frames;
    d.depthAtFar = false;
    m_stats = {};
    SetViewport({0, 0, width, height});
}

// The rectangle is remembered as well as sent, because Clear uses it as its scissor.
void GLDevice::SetViewport(const RectInt& v) {
    m_impl->viewport = v;
    glViewport(v.x, v.y, v.width, v.height);
}

void GLDevice::Clear(std::uint8_t flags, const Color& c, float depth, std::uint8_t stencil) {
    Impl& d = *m_impl;
    if (!d.inFrame) throw InvalidOperationException("Clear outside a frame");
    // A clear writes every channel and covers the viewport only.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // glClear obeys the write masks, so a mask left by an earlier draw would protect parts of the
    // buffer. Opening them bypasses ApplyState, hence stateKnown is cleared.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    d.stateKnown = false;
    // glClear ignores the viewport but respects the scissor, so the scissor is what confines it.
    // The next Draw applies its own.
    d.ApplyScissor(true, d.viewport);
    GLbitfield bits = 0;
    if (flags & ClearColor) {
        glClearColor(c.r, c.g, c.b, c.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearDepth) {
        glClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
        // In an 800 by 600 frame, a clear to 1.0 over the full viewport sets depthAtFar. The same
        // clear over the left 400 columns leaves the flag as it was, since the other half is
        // untouched. Any depth below 1.0 resets it, even for a partial clear.
        const bool whole = d.viewport.x <= 0 && d.viewport.y <= 0 && d.viewport.x + d.viewport.width >= d.width &&
                           d.viewport.y + d.viewport.height >= d.height;
        if (depth < 1.0f) d.depthAtFar = false;
        else if (whole) d.depthAtFar = true;
    }
    if (flags & ClearStencil) {
        glClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    ++m_stats.clears;
}

// Resolves the ids and range first, then binds the program, sets uniforms and textures, applies
// state and issues the call. Uniforms go to the program in use, so they must come after
// glUseProgram.
void GLDevice::Draw(const DrawCall& call) {
    Impl& d = *m_impl;
    if (!d.inFrame) throw InvalidOperationException("Draw outside a frame");
    auto pit = d.programs.find(call.program);
    if (pit == d.programs.end()) throw ArgumentException("no program " + std::to_string(call.program));
    auto mit = d.meshes.find(call.mesh);
    if (mit == d.meshes.end()) throw ArgumentException("no mesh " + std::to_string(call.mesh));
    const Impl::Mesh& mesh = mit->second;
    // An indexCount of 0 means everything from firstIndex on. For a mesh of 36 indices, first 30
    // with count 0 draws 6; first 40 is clamped to 36 and draws nothing; first 30 with count 12
    // reaches 42 and throws.
    const std::size_t first = std::min<std::size_t>(call.firstIndex, mesh.indexCount);
    const std::size_t count = call.indexCount == 0 ? mesh.indexCount - first : call.indexCount;
    if (first + count > mesh.indexCount) throw ArgumentException("the draw range lies past the mesh's indices");
    if (count == 0) return;

    Impl::Program& p = call.unclipped && pit->second.unclipped ? *pit->second.unclipped : pit->second;
    if (d.boundProgram != p.id) {
        glUseProgram(p.id);
        d.boundProgram = p.id;
    }
    if (p.objectToWorld >= 0) glUniformMatrix4fv(p.objectToWorld, 1, GL_FALSE, call.objectToWorld.m.data());
    if (p.viewProjection >= 0) glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, call.viewProjection.m.data());
    for (const Uniform& u : call.uniforms) {
        const GLint loc = p.Location(u.property);
        if (loc < 0) continue;
        switch (u.kind) {
            case Uniform::Kind::Float: glUniform1f(loc, u.value[0]); break;
            // Integers travel in the float array and are truncated toward zero, so 2.9 becomes 2.
            case Uniform::Kind::Int: glUniform1i(loc, static_cast<GLint>(u.value[0])); break;
            case Uniform::Kind::Vector: glUniform4fv(loc, 1, u.value); break;
            case Uniform::Kind::Matrix: glUniformMatrix4fv(loc, 1, GL_FALSE, u.value); break;
        }
    }
    // Units are given only to textures the program actually uses. If the first of three slots has
    // no uniform, the other two get units 0 and 1. Texture id 0 unbinds the unit, while any other
    // unknown id throws.
    GLint unit = 0;
    for (const TextureSlot& slot : call.textures) {
        const GLint loc = p.Location(slot.property);
        if (loc < 0) continue;
        auto tit = d.textures.find(slot.texture);
        if (slot.texture != 0 && tit == d.textures.end())
            throw ArgumentException("no texture " + std::to_string(slot.texture));
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, tit == d.textures.end() ? 0 : tit->second.id);
        glUniform1i(loc, unit);
        ++unit;
    }
    RenderState state = call.state;
    // Works on a copy, which ApplyState then records as what GL really holds. Draws that write
    // depth are left out because GL also stops depth writes when the test is disabled.
    if (!state.depthWrite && d.depthAtFar &&
        (state.depthTest == CompareFunction::LessEqual || state.depthTest == CompareFunction::Always))
        state.depthTest = CompareFunction::Disabled;
    if (state.depthWrite && state.depthTest != CompareFunction::Disabled) d.depthAtFar = false;
    d.ApplyState(state);
    d.ApplyScissor(call.scissorEnabled, call.scissor);
    glBindVertexArray(mesh.vao);
    const bool lines = call.primitive == Primitive::Lines;
    glDrawElements(lines ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(first * sizeof(std::uint32_t)));
    glBindVertexArray(0);
    ++m_stats.drawCalls;
    // These statistics count indices, not distinct vertices: 36 triangle indices add 12 triangles
    // and 36 vertices. Lines add to the vertices only.
    if (!lines) m_stats.triangles += static_cast<std::int64_t>(count / 3);
    m_stats.vertices += static_cast<std::int64_t>(count);
}

// The flush submits the work without waiting for it. The framebuffer keeps its image, so
// ReadPixels and BlitToDefault can follow.
void GLDevice::EndFrame() {
    if (!m_impl->inFrame) throw InvalidOperationException("EndFrame outside a frame");
    m_impl->inFrame = false;
    glFlush();
}

void GLDevice::Finish() { glFinish(); }

// The number of frames begun, which changes whenever BeginFrame reopens the framebuffer; 0 means
// no frame has started yet.
std::uint64_t GLDevice::keptFrame() const { return m_impl->frames; }

// Returns RGBA rows of width * 4 bytes, or an empty vector before the first framebuffer exists.
std::vector<std::uint8_t> GLDevice::ReadPixels() {
    Impl& d = *m_impl;
    if (!d.fbo) return {};
    const std::size_t row = static_cast<std::size_t>(d.width) * 4;
    std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(d.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glReadPixels(0, 0, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL hands the bottom row first; images start at the top.
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from both ends toward the middle. With height 5 it swaps 0 with 4 and 1 with 3,
    // and row 2 stays in place.
    for (int y = 0; y < d.height / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<std::size_t>(d.height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return pixels;
}

int GLDevice::frameWidth() const { return m_impl->width; }
int GLDevice::frameHeight() const { return m_impl->height; }

void GLDevice::BlitToDefault(int windowWidth, int windowHeight) {
    Impl& d = *m_impl;
    if (!d.fbo || windowWidth <= 0 || windowHeight <= 0) return;
    // Letterboxed: the frame keeps its aspect inside the window.
    const double scale = std::min(static_cast<double>(windowWidth) / d.width,
                                  static_cast<double>(windowHeight) / d.height);
    // A 400 by 200 frame in an 800 by 800 window gives scale 2, so it covers 800 by 400 at y =
    // 200, with black bars above and below.
    const int w = static_cast<int>(d.width * scale), h = static_cast<int>(d.height * scale);
    const int x = (windowWidth - w) / 2, y = (windowHeight - h) / 2;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both the clear and the blit obey the scissor, so one left from the last draw would cut the
    // picture and the bars.
    d.ApplyScissor(false, {});
    glClearColor(0, 0, 0, 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    d.stateKnown = false;
    glClear(GL_COLOR_BUFFER_BIT);
    glBlitFramebuffer(0, 0, d.width, d.height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                      w == d.width && h == d.height ? GL_NEAREST : GL_LINEAR);
    // Puts the device's own framebuffer back as the target, so later GL work does not land in the
    // window.
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
}

std::string GLDevice::description() const {
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return text(GL_RENDERER) + " | " + text(GL_VERSION);
}

}  // namespace Engine::Render
