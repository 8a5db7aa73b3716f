/*
 * Keeps a material's values and textures in maps keyed by property number, next to its shader and
 * keyword set. The typed setters funnel into Set or SetTexture, while the list forms used by
 * documents loop over those same setters, so both routes end in the same maps. A shader
 * contributes defaults only for properties that have no entry yet, which is why assigning a shader
 * never overwrites a value already set. Changes to shader, values, textures or keywords raise the
 * version counter that cached draw data compares. The pipeline state is not stored but worked out
 * from the shader's state and the current values on request.
 */
#include "engine/render/Material.h"

#include <algorithm>
#include <cmath>

#include "engine/reflect/TypeBuilder.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace Engine {

template <class R>
void Material::Describe(R& r) {
    // What documents author; the shader comes first so that its defaults are there.
    r.field("shaderName", &Material::shaderName, &Material::set_shaderName);
    // This is the same slot as a "_Color" entry in "colors"; when both are given, whichever setter
    // runs last wins.
    r.field("color", &Material::color, &Material::set_color);
    r.field("floats", &Material::floats, &Material::set_floats);
    r.field("colors", &Material::colors, &Material::set_colors);
    r.field("vectors", &Material::vectors, &Material::set_vectors);
    r.field("textures", &Material::textureValues, &Material::set_textureValues);
    r.field("keywords", &Material::shaderKeywords, &Material::set_shaderKeywords);
    r.field("renderQueue", &Material::renderQueue, &Material::set_renderQueue);
    r.property("shader", &Material::shader, &Material::set_shader);
    r.property("mainTexture", &Material::mainTexture, &Material::set_mainTexture);
    r.method("HasProperty", &Material::HasProperty);
    r.method("SetFloat", &Material::SetFloat);
    r.method("GetFloat", &Material::GetFloat);
    r.method("SetInt", &Material::SetInt);
    r.method("GetInt", &Material::GetInt);
    r.method("SetColor", &Material::SetColor);
    r.method("GetColor", &Material::GetColor);
    r.method("SetVector", &Material::SetVector);
    r.method("GetVector", &Material::GetVector);
    r.method("SetTexture", &Material::SetTexture);
    r.method("GetTexture", &Material::GetTexture);
    r.method("EnableKeyword", &Material::EnableKeyword);
    r.method("DisableKeyword", &Material::DisableKeyword);
    r.method("IsKeywordEnabled", &Material::IsKeywordEnabled);
}

CORVANE_DEFINE_TYPE(Material, "Material")

namespace {
std::uint32_t Id(const std::string& name) { return Render::PropertyId(name); }
}  // namespace

// The fallback lookup may itself find nothing, so the shader can still be null here; the material
// then has no name from it and no defaults.
Material::Material(Ref<Shader> shader) {
    m_shader = shader ? std::move(shader) : Shader::Find("Unlit/Color");
    if (m_shader) set_name(m_shader->name());
    AddDefaults();
}

// The maps are copied, so later edits to either material do not reach the other, while the shader
// and textures stay shared by reference. The version is not carried over: the copy counts from its
// own start, so versions are comparable only within one material.
Ref<Material> Material::CopyOf(const Material& source) {
    auto copy = New<Material>();
    copy->set_name(source.name());
    copy->m_shader = source.m_shader;
    copy->m_values = source.m_values;
    copy->m_textures = source.m_textures;
    copy->m_keywords = source.m_keywords;
    copy->m_renderQueue = source.m_renderQueue;
    return copy;
}

// try_emplace leaves existing entries alone: a "_Color" already set to red stays red even if the
// shader declares white. A declared texture gets a null entry, so HasProperty answers true for it
// although GetTexture returns null. The version is not raised here; set_shader does that.
void Material::AddDefaults() {
    if (!m_shader || !m_shader->program()) return;
    for (const Render::ShaderPropertyDefault& p : m_shader->program()->properties) {
        const std::uint32_t id = Id(p.name);
        if (p.kind == Render::ShaderPropertyDefault::Kind::Texture)
            m_textures.try_emplace(id, nullptr);
        else
            m_values.try_emplace(id, Render::ShaderValue{p.value, p.kind == Render::ShaderPropertyDefault::Kind::Float});
    }
}

// A null shader is accepted and adds no defaults. Entries of the previous shader are not removed,
// so they are still there if it is assigned again.
void Material::set_shader(Ref<Shader> shader) {
    m_shader = std::move(shader);
    AddDefaults();
    ++m_version;
}

bool Material::HasProperty(const std::string& name) const {
    const std::uint32_t id = Id(name);
    return m_values.contains(id) || m_textures.contains(id);
}

// The value goes to x and the other three components become 0. On an entry that is already a
// four-vector, SetFloat with 0.5 stores (0.5, 0, 0, 0) and the entry stays a four-vector.
void Material::SetFloat(const std::string& name, float value) { Set(name, {value, 0, 0, 0}, true); }
float Material::GetFloat(const std::string& name) const { return GetVector(name).x; }
void Material::SetColor(const std::string& name, const Color& c) { SetVector(name, {c.r, c.g, c.b, c.a}); }

Color Material::GetColor(const std::string& name) const {
    const Vector4 v = GetVector(name);
    return {v.x, v.y, v.z, v.w};
}

void Material::SetVector(const std::string& name, const Vector4& value) { Set(name, value, false); }

// The scalar flag counts only when the entry is created; afterwards only the value changes. That
// flag later decides whether the entry is listed by floats() or by colors().
void Material::Set(const std::string& name, const Vector4& value, bool scalar) {
    // A property the shader declares keeps its declared kind.
    auto [it, inserted] = m_values.try_emplace(Id(name), Render::ShaderValue{value, scalar});
    if (!inserted) it->second.value = value;
    ++m_version;
}

// An unknown name gives a default Vector4 rather than an error; HasProperty tells a missing
// property from one that was set to that value.
Vector4 Material::GetVector(const std::string& name) const {
    auto it = m_values.find(Id(name));
    return it == m_values.end() ? Vector4() : it->second.value;
}

void Material::SetTexture(const std::string& name, Ref<Texture2D> texture) {
    m_textures[Id(name)] = std::move(texture);
    ++m_version;
}

Ref<Texture2D> Material::GetTexture(const std::string& name) const {
    auto it = m_textures.find(Id(name));
    return it == m_textures.end() ? nullptr : it->second;
}

// The version rises only when the set really changes, so enabling a keyword twice does not make
// cached draw data stale.
void Material::EnableKeyword(const std::string& k) {
    if (m_keywords.insert(k).second) ++m_version;
}
void Material::DisableKeyword(const std::string& k) {
    if (m_keywords.erase(k)) ++m_version;
}
bool Material::IsKeywordEnabled(const std::string& k) const { return m_keywords.contains(k); }

std::string Material::shaderName() const { return m_shader ? m_shader->name() : std::string(); }

// A name that finds no shader is ignored and the current shader stays.
void Material::set_shaderName(const std::string& name) {
    if (auto shader = Shader::Find(name)) set_shader(std::move(shader));
}

// Each stored value appears in exactly one of floats() and colors(), chosen by its scalar flag, in
// order of property number rather than name.
std::vector<MaterialFloat> Material::floats() const {
    std::vector<MaterialFloat> out;
    for (const auto& [id, v] : m_values)
        if (v.scalar) out.push_back({Render::PropertyName(id), v.value.x});
    return out;
}
// Merges into the current values: properties missing from the list keep what they had. The other
// value and texture lists behave the same way.
void Material::set_floats(const std::vector<MaterialFloat>& values) {
    for (const auto& v : values) SetFloat(v.name, v.value);
}
std::vector<MaterialColor> Material::colors() const {
    std::vector<MaterialColor> out;
    for (const auto& [id, v] : m_values)
        if (!v.scalar) out.push_back({Render::PropertyName(id), Color(v.value.x, v.value.y, v.value.z, v.value.w)});
    return out;
}
void Material::set_colors(const std::vector<MaterialColor>& values) {
    for (const auto& v : values) SetColor(v.name, v.value);
}
// Returning nothing keeps a four-vector from being listed twice, while set_vectors still accepts
// vectors that a document writes.
std::vector<MaterialVector> Material::vectors() const { return {}; }  // colours cover every four-vector
void Material::set_vectors(const std::vector<MaterialVector>& values) {
    for (const auto& v : values) SetVector(v.name, v.value);
}
// Null entries, such as the ones AddDefaults makes for declared textures, are left out.
std::vector<MaterialTexture> Material::textureValues() const {
    std::vector<MaterialTexture> out;
    for (const auto& [id, t] : m_textures)
        if (t) out.push_back({Render::PropertyName(id), t});
    return out;
}
void Material::set_textureValues(const std::vector<MaterialTexture>& values) {
    for (const auto& v : values) SetTexture(v.name, v.value);
}
// Unlike the value lists this replaces the whole set. Duplicates collapse, and shaderKeywords()
// returns them sorted.
void Material::set_shaderKeywords(const std::vector<std::string>& keywords) {
    m_keywords = {keywords.begin(), keywords.end()};
    ++m_version;
}

// Any negative queue defers to the shader, not just -1; without a shader the result is 2000.
int Material::renderQueue() const {
    if (m_renderQueue >= 0) return m_renderQueue;
    return m_shader ? m_shader->renderQueue() : 2000;
}

Render::RenderState Material::renderState() const {
    Render::RenderState s;
    if (m_shader && m_shader->program()) s = m_shader->program()->state;
    // Leaves out untouched when the property is absent, so the initial values below serve as
    // defaults and most calls can ignore the result.
    auto value = [&](const char* name, float& out) {
        auto it = m_values.find(Id(name));
        if (it == m_values.end()) return false;
        out = it->second.value.x;
        return true;
    };
    // Rounds, then clamps: 300 becomes 255 and -3 becomes 0, where a bare cast would wrap or be
    // undefined.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    float comp = 0, op = 0, ref = 0, readMask = 255, writeMask = 255, colorMask = 15;
    // The other stencil properties are read only if "_StencilComp" exists; otherwise the shader's
    // own stencil state stands. A value of 9.6 rounds to 10 and is clamped to 8, which keeps the
    // enum casts in range.
    if (value("_StencilComp", comp)) {
        const long c = std::clamp(std::lround(comp), 0L, 8L);
        value("_StencilOp", op);
        value("_Stencil", ref);
        value("_StencilReadMask", readMask);
        value("_StencilWriteMask", writeMask);
        const auto pass = static_cast<Render::StencilOp>(std::clamp(std::lround(op), 0L, 7L));
        // Passing always and keeping the value is no stencil test at all.
        if (!(c == static_cast<long>(Render::CompareFunction::Always) && pass == Render::StencilOp::Keep) && c != 0) {
            s.stencil.comparison = static_cast<Render::CompareFunction>(c);
            s.stencil.reference = byte(ref);
            s.stencil.readMask = byte(readMask);
            s.stencil.writeMask = byte(writeMask);
            s.stencil.pass = pass;
        }
    }
    // Only the low four bits survive, so 15 keeps all four and 16 gives 0. Without the property
    // the shader's mask stands.
    if (value("_ColorMask", colorMask)) s.colorMask = static_cast<std::uint8_t>(byte(colorMask) & 15);
    return s;
}

}  // namespace Engine
