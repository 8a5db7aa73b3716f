#pragma once
// A shader by name (the built-in set), and the global shader values every draw sees unless
// its material sets the same property.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/math/Color.h"
#include "engine/math/Vector4.h"
#include "engine/object/Object.h"
#include "engine/render/BuiltinShaders.h"

namespace Engine {

class Shader final : public Object {
    CORVANE_OBJECT(Shader, Object)
public:
    Shader() = default;

    // One instance per name for the whole process; null (and a warning) for unknown names.
    static Ref<Shader> Find(const std::string& name);
    static int PropertyToID(const std::string& name);

    const Render::BuiltinShader* program() const { return m_program; }
    int renderQueue() const { return m_program ? m_program->renderQueue : 2000; }
    bool isSupported() const { return m_program != nullptr; }

    static void SetGlobalFloat(const std::string& name, float value);
    static void SetGlobalInt(const std::string& name, int value) { SetGlobalFloat(name, static_cast<float>(value)); }
    static void SetGlobalVector(const std::string& name, const Vector4& value);
    static void SetGlobalColor(const std::string& name, const Color& value);
    static float GetGlobalFloat(const std::string& name);
    static Vector4 GetGlobalVector(const std::string& name);
    static Color GetGlobalColor(const std::string& name);
    // By property number; every global is a vector (floats use x).
    static const std::unordered_map<std::uint32_t, Render::ShaderValue>& globals();
    static std::uint64_t globalsVersion();

    template <class R>
    static void Describe(R& r);

private:
    const Render::BuiltinShader* m_program = nullptr;
};

}  // namespace Engine
