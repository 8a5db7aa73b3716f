/*
 * Builds a fixed table of shaders on first use and serves lookups from it. Make joins one shared
 * vertex stage with fragment bodies that all receive the same inputs and clip test, then adds
 * pipeline state, property defaults and a queue number to each. The table is not changed after
 * that, so references and pointers into it stay valid for the rest of the run.
 */
#include "engine/render/BuiltinShaders.h"

namespace Engine::Render {

namespace {

// Every built-in vertex stage: the vertex colour tinted by _Color, uv0, and the vertex's
// own position for the per-vertex clip rectangle.
constexpr const char* kVertex = R"(
in vec3 a_Position;
in vec4 a_Color;
in vec2 a_TexCoord0;
in vec4 a_ClipRect;
uniform mat4 u_ObjectToWorld;
uniform mat4 u_ViewProjection;
uniform vec4 _Color;
out vec4 v_Color;
out vec2 v_UV;
out vec2 v_Local;
out vec4 v_Clip;
void main() {
    v_Color = a_Color * _Color;
    v_UV = a_TexCoord0;
    v_Local = a_Position.xy;
    v_Clip = a_ClipRect;
    gl_Position = u_ViewProjection * (u_ObjectToWorld * vec4(a_Position, 1.0));
}
)";

// CORVANE_NO_CLIP: the device's variant for draws whose vertices clip nothing.
constexpr const char* kClip = R"(
#ifdef CORVANE_NO_CLIP
bool Clipped() { return false; }
#else
bool Clipped() {
    return v_Local.x < v_Clip.x || v_Local.y < v_Clip.y || v_Local.x >= v_Clip.z || v_Local.y >= v_Clip.w;
}
#endif
)";

// The order matters: the clip test reads v_Local and v_Clip, so it follows their declarations, and
// the body calls Clipped(), so it comes last.
std::string Fragment(const char* body) {
    return std::string(R"(
in vec4 v_Color;
in vec2 v_UV;
in vec2 v_Local;
in vec4 v_Clip;
uniform sampler2D _MainTex;
out vec4 o_Color;
)") + kClip + body;
}

RenderState Opaque() { return {}; }

// Depth writes are off so that a see-through surface does not hide what is drawn behind it later.
// Culling is off so that quads mirrored by a negative scale still show.
RenderState Transparent() {
    RenderState s;
    s.blend = BlendState::Alpha();
    s.depthWrite = false;
    s.cull = CullMode::Off;
    return s;
}

// Without a depth test, draw order alone decides what is on top, whatever the scene has left in
// the depth buffer.
RenderState Ui() {
    RenderState s = Transparent();
    s.depthTest = CompareFunction::Disabled;
    return s;
}

std::vector<BuiltinShader> Make() {
    using K = ShaderPropertyDefault::Kind;
    const ShaderPropertyDefault color{K::Color, "_Color", {1, 1, 1, 1}, ""};
    // Sampling white multiplies the vertex colour by 1, so a material without a texture shows its
    // plain tint.
    const ShaderPropertyDefault mainTex{K::Texture, "_MainTex", {}, "white"};
    const std::string textured = Fragment(R"(
void main() {
    if (Clipped()) discard;
    o_Color = texture(_MainTex, v_UV) * v_Color;
}
)");
    // Fully transparent fragments write nothing, not even stencil: a mask takes its image's shape.
    const std::string ui = Fragment(R"(
void main() {
    if (Clipped()) discard;
    vec4 c = texture(_MainTex, v_UV) * v_Color;
    if (c.a < 0.001) discard;
    o_Color = c;
}
)");
    const std::string flat = Fragment(R"(
void main() {
    if (Clipped()) discard;
    o_Color = v_Color;
}
)");
    std::vector<BuiltinShader> all;
    // The flat body samples no texture, so this entry alone carries no _MainTex property.
    all.push_back({{"Unlit/Color", kVertex, flat}, Opaque(), {color}, 2000});
    all.push_back({{"Unlit/Texture", kVertex, textured}, Opaque(), {color, mainTex}, 2000});
    all.push_back({{"Unlit/Transparent", kVertex, textured}, Transparent(), {color, mainTex}, 3000});
    // Same stages, state and properties as Unlit/Transparent; only the name differs.
    all.push_back({{"Sprites/Default", kVertex, textured}, Transparent(), {color, mainTex}, 3000});
    // Stencil and colour-mask values are per material: masks change them.
    std::vector<ShaderPropertyDefault> uiProperties{color, mainTex};
    // The first element spells out std::pair because the loop deduces its element type from it;
    // the bare braces after it then convert. Each value lands in x, where Float properties are
    // read.
    for (const auto& [name, value] : {std::pair{"_StencilComp", 8.0f}, {"_Stencil", 0.0f}, {"_StencilOp", 0.0f},
                                      {"_StencilWriteMask", 255.0f}, {"_StencilReadMask", 255.0f},
                                      {"_ColorMask", 15.0f}})
        uiProperties.push_back({K::Float, name, {value, 0, 0, 0}, ""});
    all.push_back({{"UI/Default", kVertex, ui}, Ui(), uiProperties, 3000});
    return all;
}

}  // namespace

const std::vector<BuiltinShader>& BuiltinShaders() {
    // A function-local static is built once, on the first call, even if several threads arrive
    // together.
    static const std::vector<BuiltinShader> all = Make();
    return all;
}

const BuiltinShader* FindBuiltinShader(const std::string& name) {
    for (const BuiltinShader& s : BuiltinShaders())
        if (s.source.name == name) return &s;
    return nullptr;
}

}  // namespace Engine::Render
