#pragma once
// A shader with values: colours, floats, vectors and textures by property name, keywords, a
// render queue, and the pipeline state that follows from them (the stencil and colour-write
// properties the UI shaders declare). Renderers share materials; asking a renderer for its
// material makes a private copy.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/object/Object.h"
#include "engine/render/RenderTypes.h"

namespace Engine {

class Shader;
class Texture2D;

// Named values as documents write a material's properties.
struct MaterialFloat {
    using IsDescribedStruct = void;
    std::string name;
    float value = 0;
    template <class R>
    static void Describe(R& r) {
        r.field("name", &MaterialFloat::name);
        r.field("value", &MaterialFloat::value);
    }
};
struct MaterialColor {
    using IsDescribedStruct = void;
    std::string name;
    Color value;
    template <class R>
    static void Describe(R& r) {
        r.field("name", &MaterialColor::name);
        r.field("value", &MaterialColor::value);
    }
};
struct MaterialVector {
    using IsDescribedStruct = void;
    std::string name;
    Vector4 value;
    template <class R>
    static void Describe(R& r) {
        r.field("name", &MaterialVector::name);
        r.field("value", &MaterialVector::value);
    }
};
struct MaterialTexture {
    using IsDescribedStruct = void;
    std::string name;
    Ref<Texture2D> value;
    template <class R>
    static void Describe(R& r) {
        r.field("name", &MaterialTexture::name);
        r.field("value", &MaterialTexture::value);
    }
};

class Material final : public Object {
    CORVANE_OBJECT(Material, Object)
public:
    Material() = default;
    // Starts with the shader's defaults; a null shader falls back to "Unlit/Color".
    explicit Material(Ref<Shader> shader);
    // Everything of the source: shader, values, keywords, queue; the name as well.
    static Ref<Material> CopyOf(const Material& source);

    const Ref<Shader>& shader() const { return m_shader; }
    // Keeps the values the new shader also declares and adds its defaults for the rest.
    void set_shader(Ref<Shader> shader);

    Color color() const { return GetColor("_Color"); }
    void set_color(const Color& c) { SetColor("_Color", c); }
    Ref<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }
    void set_mainTexture(Ref<Texture2D> t) { SetTexture("_MainTex", std::move(t)); }

    bool HasProperty(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInt(const std::string& name, int value) { SetFloat(name, static_cast<float>(value)); }
    int GetInt(const std::string& name) const { return static_cast<int>(GetFloat(name)); }
    void SetColor(const std::string& name, const Color& value);
    Color GetColor(const std::string& name) const;
    void SetVector(const std::string& name, const Vector4& value);
    Vector4 GetVector(const std::string& name) const;
    void SetTexture(const std::string& name, Ref<Texture2D> texture);
    Ref<Texture2D> GetTexture(const std::string& name) const;

    void EnableKeyword(const std::string& keyword);
    void DisableKeyword(const std::string& keyword);
    bool IsKeywordEnabled(const std::string& keyword) const;
    std::vector<std::string> shaderKeywords() const { return {m_keywords.begin(), m_keywords.end()}; }

    // -1 takes the shader's queue.
    int renderQueue() const;
    void set_renderQueue(int queue) { m_renderQueue = queue; }

    // The pipeline state of a draw with this material.
    Render::RenderState renderState() const;
    // Every value as the device takes it (floats in x), by property number.
    const std::map<std::uint32_t, Render::ShaderValue>& values() const { return m_values; }
    const std::map<std::uint32_t, Ref<Texture2D>>& textures() const { return m_textures; }
    // Counts changes, so cached draw data can tell it is stale.
    std::uint64_t version() const { return m_version; }

    // The forms documents author a material in: {"type": "Material", "fields": {"shaderName":
    // "UI/Default", "color": ..., "floats": [{"name": "_Stencil", "value": 1}], "textures":
    // [{"name": "_MainTex", "value": "bundle:ui/icons/Icons"}], "keywords": [...]}}.
    std::string shaderName() const;
    void set_shaderName(const std::string& name);
    std::vector<MaterialFloat> floats() const;
    void set_floats(const std::vector<MaterialFloat>& values);
    std::vector<MaterialColor> colors() const;
    void set_colors(const std::vector<MaterialColor>& values);
    std::vector<MaterialVector> vectors() const;
    void set_vectors(const std::vector<MaterialVector>& values);
    std::vector<MaterialTexture> textureValues() const;
    void set_textureValues(const std::vector<MaterialTexture>& values);
    void set_shaderKeywords(const std::vector<std::string>& keywords);

    template <class R>
    static void Describe(R& r);

private:
    void AddDefaults();

    Ref<Shader> m_shader;
    void Set(const std::string& name, const Vector4& value, bool scalar);

    std::map<std::uint32_t, Render::ShaderValue> m_values;
    std::map<std::uint32_t, Ref<Texture2D>> m_textures;
    std::set<std::string> m_keywords;
    int m_renderQueue = -1;
    std::uint64_t m_version = 1;
};

}  // namespace Engine
