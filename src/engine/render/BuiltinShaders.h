#pragma once
// The shaders every game has without shipping any: unlit colour, unlit texture, sprites and
// the UI's default. Each comes with the pipeline state its materials start from and the
// properties (with defaults) a material of it carries.
#include <string>
#include <vector>

#include "engine/math/Vector4.h"
#include "engine/render/RenderDevice.h"

namespace Engine::Render {

struct ShaderPropertyDefault {
    enum class Kind { Float, Color, Vector, Texture } kind = Kind::Float;
    std::string name;
    Vector4 value;        // Float: x; Color, Vector: xyzw
    std::string texture;  // Texture: "white", "black" or "" (none)
};

struct BuiltinShader {
    ProgramSource source;
    RenderState state;
    std::vector<ShaderPropertyDefault> properties;
    int renderQueue = 2000;
};

// Null when no built-in shader has that name.
const BuiltinShader* FindBuiltinShader(const std::string& name);
const std::vector<BuiltinShader>& BuiltinShaders();

}  // namespace Engine::Render
