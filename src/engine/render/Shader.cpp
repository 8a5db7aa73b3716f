/*
 * Looks up built-in shader programs by name and keeps the process-wide table of global shader
 * values. The setters end in SetGlobal, which stores a vector under the numeric property id and
 * raises a counter, so a reader of globals() can compare globalsVersion() with the number it last
 * saw instead of comparing the table. The getters turn the name into the same id and read the
 * vector back. The table and the cache in Find are function-local statics, and no lock guards
 * access to either.
 */
#include "engine/render/Shader.h"

#include <map>

#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void Shader::Describe(R& r) {
    r.property("renderQueue", &Shader::renderQueue);
    r.property("isSupported", &Shader::isSupported);
    r.method("Find", &Shader::Find);
    r.method("PropertyToID", &Shader::PropertyToID);
    r.method("SetGlobalFloat", &Shader::SetGlobalFloat);
    r.method("SetGlobalInt", &Shader::SetGlobalInt);
    r.method("SetGlobalVector", &Shader::SetGlobalVector);
    r.method("SetGlobalColor", &Shader::SetGlobalColor);
    r.method("GetGlobalFloat", &Shader::GetGlobalFloat);
    r.method("GetGlobalVector", &Shader::GetGlobalVector);
    r.method("GetGlobalColor", &Shader::GetGlobalColor);
}

CORVANE_DEFINE_TYPE(Shader, "Shader")

namespace {
struct Globals {
    std::unordered_map<std::uint32_t, Render::ShaderValue> values;
    std::uint64_t version = 0;
};
// Built on first use, so a setter that runs during another file's static initialization still
// finds a constructed table.
Globals& TheGlobals() {
    static Globals g;
    return g;
}
}  // namespace

Ref<Shader> Shader::Find(const std::string& name) {
    // Holds a strong reference to each shader found, which keeps them alive until the process
    // ends. A failed lookup is not remembered, so asking again for an unknown name searches and
    // warns again.
    static std::map<std::string, Ref<Shader>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const Render::BuiltinShader* program = Render::FindBuiltinShader(name);
    if (!program) {
        Debug::LogWarning("Shader.Find: no shader named \"" + name + "\"");
        return nullptr;
    }
    auto shader = New<Shader>();
    shader->set_name(name);
    shader->m_program = program;
    cache.emplace(name, shader);
    return shader;
}

int Shader::PropertyToID(const std::string& name) { return static_cast<int>(Render::PropertyId(name)); }

namespace {
// Setting a name again replaces both the value and the scalar flag. The version rises even when
// the new value equals the old one.
void SetGlobal(const std::string& name, const Vector4& value, bool scalar) {
    Globals& g = TheGlobals();
    g.values[Render::PropertyId(name)] = {value, scalar};
    ++g.version;
}
}  // namespace

void Shader::SetGlobalFloat(const std::string& name, float value) { SetGlobal(name, {value, 0, 0, 0}, true); }
void Shader::SetGlobalVector(const std::string& name, const Vector4& value) { SetGlobal(name, value, false); }

void Shader::SetGlobalColor(const std::string& name, const Color& c) { SetGlobalVector(name, {c.r, c.g, c.b, c.a}); }

float Shader::GetGlobalFloat(const std::string& name) { return GetGlobalVector(name).x; }

// Uses find rather than operator[], so reading a name that was not set adds no entry to the table
// and gives a default Vector4.
Vector4 Shader::GetGlobalVector(const std::string& name) {
    const auto& values = TheGlobals().values;
    auto it = values.find(Render::PropertyId(name));
    return it == values.end() ? Vector4() : it->second.value;
}

Color Shader::GetGlobalColor(const std::string& name) {
    const Vector4 v = GetGlobalVector(name);
    return {v.x, v.y, v.z, v.w};
}

const std::unordered_map<std::uint32_t, Render::ShaderValue>& Shader::globals() { return TheGlobals().values; }
std::uint64_t Shader::globalsVersion() { return TheGlobals().version; }

}  // namespace Engine
