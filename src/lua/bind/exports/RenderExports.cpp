// What scripts see of drawing: cameras, renderers, meshes, materials and shaders, with the
// enumerations their members take. Sprites and textures are exported with the assets.
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/PackedSpriteAtlas.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/assets/Sprite.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/exports/PhysicsValues.h"

using namespace Engine;

// The body is a generic lambda, so it compiles against whatever builder type the macro passes as
// r. The quoted name is what scripts use and is not tied to the C++ name: renaming a function in
// the class leaves scripts untouched as long as the string stays the same.
CORVANE_LUA_EXPORT_AS(Camera, "Camera", [](auto& r) {
    r.summary("A view into the world; cameras draw in order of depth into their part of the screen.");
    // A property given one accessor has a getter only; no setter is registered for it. That holds
    // for main and the two camera lists below as for the other one-accessor properties of this
    // file.
    r.property("main", &Camera::main);
    r.property("allCamerasCount", &Camera::allCamerasCount);
    r.property("allCameras", &Camera::allCameras);
    // Getter and setter have different names, fieldOfView and set_fieldOfView, so each address
    // stands for exactly one function. An overload added under either name would leave the builder
    // unable to deduce which one is meant, and a cast or a lambda would have to pick it.
    r.property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView);
    r.property("orthographic", &Camera::orthographic, &Camera::set_orthographic);
    r.property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize);
    r.property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane);
    r.property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane);
    r.property("depth", &Camera::depth, &Camera::set_depth);
    r.property("clearFlags", &Camera::clearFlags, &Camera::set_clearFlags);
    r.property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor);
    r.property("rect", &Camera::rect, &Camera::set_rect);
    // The pixel versions of the viewport are getters only; of these values scripts can assign rect
    // alone.
    r.property("pixelRect", &Camera::pixelRect);
    r.property("pixelWidth", &Camera::pixelWidth);
    r.property("pixelHeight", &Camera::pixelHeight);
    r.property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask);
    r.property("aspect", &Camera::aspect, &Camera::set_aspect);
    r.method("ResetAspect", &Camera::ResetAspect);
    r.method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
    r.method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
    r.method("WorldToViewportPoint", &Camera::WorldToViewportPoint);
    r.method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint);
    r.method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint);
    r.method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint);
    // The ray reaches scripts as a value box called "Ray". That name comes from the LuaValueName
    // specialisation in PhysicsValues.h, so the include must stay although nothing in this file
    // spells the type.
    r.method("ScreenPointToRay", &Camera::ScreenPointToRay);
    r.method("ViewportPointToRay", &Camera::ViewportPointToRay);
})

CORVANE_LUA_EXPORT_AS(Renderer, "Renderer", [](auto& r) {
    r.summary("Base of what cameras draw: materials, sorting, lightmap placement.");
    r.property("enabled", &Renderer::enabled, &Renderer::set_enabled);
    r.property("isVisible", &Renderer::isVisible);
    r.property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial);
    r.property("sharedMaterials", &Renderer::sharedMaterials, &Renderer::set_sharedMaterials);
    r.property("material", &Renderer::material, &Renderer::set_material);
    // Getter only, unlike the three material properties above: a script that wants to replace the
    // whole list assigns sharedMaterials.
    r.property("materials", &Renderer::materials);
    r.property("sortingOrder", &Renderer::sortingOrder, &Renderer::set_sortingOrder);
    r.property("sortingLayerID", &Renderer::sortingLayerID, &Renderer::set_sortingLayerID);
    r.property("lightmapIndex", &Renderer::lightmapIndex, &Renderer::set_lightmapIndex);
    r.property("lightmapScaleOffset", &Renderer::lightmapScaleOffset, &Renderer::set_lightmapScaleOffset);
    r.property("isPartOfStaticBatch", &Renderer::isPartOfStaticBatch, &Renderer::set_isPartOfStaticBatch);
})

CORVANE_LUA_EXPORT_AS(MeshRenderer, "MeshRenderer", [](auto& r) {
    // Only a summary is registered here. The members shared by renderers, such as sharedMaterial
    // and sortingOrder, are bound once under Renderer, and a new shared one belongs there too.
    r.summary("Draws its object's MeshFilter mesh with its first material.");
})

CORVANE_LUA_EXPORT_AS(SpriteRenderer, "SpriteRenderer", [](auto& r) {
    r.summary("Draws a sprite as a tinted quad; neighbours of one material and texture share a draw.");
    r.property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::set_sprite);
    r.property("color", &SpriteRenderer::color, &SpriteRenderer::set_color);
    r.property("flipX", &SpriteRenderer::flipX, &SpriteRenderer::set_flipX);
    r.property("flipY", &SpriteRenderer::flipY, &SpriteRenderer::set_flipY);
})

CORVANE_LUA_EXPORT_AS(MeshFilter, "MeshFilter", [](auto& r) {
    r.summary("Holds the mesh its object's mesh renderer draws.");
    r.property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh);
    r.property("mesh", &MeshFilter::mesh, &MeshFilter::set_mesh);
})

CORVANE_LUA_EXPORT_AS(Mesh, "Mesh", [](auto& r) {
    r.summary("Triangles: positions, colours, two UV sets, normals and indices.");
    // Scripts create a mesh by calling New like any other function. The unary plus turns the
    // lambda into a plain function pointer, whose type spells out arguments and result; this works
    // only while the lambda captures nothing.
    r.method("New", +[] { return Engine::New<Mesh>(); });
    r.method("CreateQuad", &Mesh::CreateQuad);
    r.method("CreateCube", &Mesh::CreateCube);
    r.property("vertices", &Mesh::vertices, &Mesh::set_vertices);
    r.property("colors", &Mesh::colors, &Mesh::set_colors);
    r.property("uv", &Mesh::uv, &Mesh::set_uv);
    r.property("uv2", &Mesh::uv2, &Mesh::set_uv2);
    r.property("normals", &Mesh::normals, &Mesh::set_normals);
    r.property("triangles", &Mesh::triangles, &Mesh::set_triangles);
    // The one Mesh property without a setter: a script cannot resize the mesh through it and
    // assigns the vertices instead.
    r.property("vertexCount", &Mesh::vertexCount);
    r.method("RecalculateBounds", &Mesh::RecalculateBounds);
    r.method("RecalculateNormals", &Mesh::RecalculateNormals);
    r.method("Clear", &Mesh::Clear);
})

CORVANE_LUA_EXPORT_AS(Shader, "Shader", [](auto& r) {
    r.summary("A built-in shader by name, and the global values every draw sees.");
    r.method("Find", &Shader::Find);
    r.method("PropertyToID", &Shader::PropertyToID);
    // Getter only on the shader. Material binds a renderQueue with a setter, so scripts change the
    // queue per material.
    r.property("renderQueue", &Shader::renderQueue);
    r.property("isSupported", &Shader::isSupported);
    // The value type is part of each name, so the script states which one it means. A single
    // overloaded name would have to choose between float and int from a Lua number.
    r.method("SetGlobalFloat", &Shader::SetGlobalFloat);
    r.method("SetGlobalInt", &Shader::SetGlobalInt);
    r.method("SetGlobalVector", &Shader::SetGlobalVector);
    r.method("SetGlobalColor", &Shader::SetGlobalColor);
    r.method("GetGlobalFloat", &Shader::GetGlobalFloat);
    r.method("GetGlobalVector", &Shader::GetGlobalVector);
    r.method("GetGlobalColor", &Shader::GetGlobalColor);
})

CORVANE_LUA_EXPORT_AS(Material, "Material", [](auto& r) {
    r.summary("A shader with values by name; its stencil and colour-mask values set its pipeline state.");
    // New is registered twice and the argument decides: a Shader starts a material from that
    // shader, a Material gives a copy of that material.
    r.method("New", +[](const Ref<Shader>& shader) { return Engine::New<Material>(shader); });
    r.method("New", +[](const Ref<Material>& source) {
        // The next line dereferences source, which is undefined for a null reference. Testing
        // first turns that case into an exception naming the argument.
        if (!source) throw ArgumentNullException("source");
        return Material::CopyOf(*source);
    });
    r.property("shader", &Material::shader, &Material::set_shader);
    r.property("color", &Material::color, &Material::set_color);
    r.property("mainTexture", &Material::mainTexture, &Material::set_mainTexture);
    r.property("renderQueue", &Material::renderQueue, &Material::set_renderQueue);
    // Getter only: scripts change keywords one at a time with EnableKeyword and DisableKeyword.
    r.property("shaderKeywords", &Material::shaderKeywords);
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
})

CORVANE_LUA_EXPORT_AS(PackedSpriteAtlas, "PackedSpriteAtlas", [](auto& r) {
    r.summary("One texture and the named sprites cut from it, as corvane pack builds them.");
    // The atlas gets neither a New nor a setter here, so scripts can look up its sprites and
    // texture but not assemble an atlas through these members.
    r.method("GetSprite", &PackedSpriteAtlas::GetSprite);
    r.method("GetSprites", &PackedSpriteAtlas::GetSprites);
    r.property("spriteCount", &PackedSpriteAtlas::spriteCount);
    r.property("texture", &PackedSpriteAtlas::texture);
})

namespace {

// The variable exists so that ExportEnum runs while the program's globals are initialised; nothing
// reads it, hence maybe_unused. The order of that phase across source files is not fixed, so the
// call must not depend on another file's globals. The names are written by hand beside the
// enumerators: a new enumerator stays unknown to scripts until it is added to the list.
[[maybe_unused]] const bool corvane_lua_clear_flags = Engine::Lua::ExportEnum<CameraClearFlags>(
    "CameraClearFlags", {{"Skybox", CameraClearFlags::Skybox},
                         {"SolidColor", CameraClearFlags::SolidColor},
                         {"Depth", CameraClearFlags::Depth},
                         {"Nothing", CameraClearFlags::Nothing}});

// The enum type is given explicitly because the nested braces leave the compiler nothing to deduce
// it from. In the usual meaning, Point takes the nearest texel, Bilinear blends neighbouring
// texels and Trilinear also blends between mip levels.
[[maybe_unused]] const bool corvane_lua_filter_mode = Engine::Lua::ExportEnum<Render::FilterMode>(
    "FilterMode", {{"Point", Render::FilterMode::Point},
                   {"Bilinear", Render::FilterMode::Bilinear},
                   {"Trilinear", Render::FilterMode::Trilinear}});

[[maybe_unused]] const bool corvane_lua_wrap_mode = Engine::Lua::ExportEnum<Render::TextureWrapMode>(
    "TextureWrapMode", {{"Repeat", Render::TextureWrapMode::Repeat},
                        {"Clamp", Render::TextureWrapMode::Clamp},
                        {"Mirror", Render::TextureWrapMode::Mirror}});

// Less and LessEqual, like Greater and GreaterEqual, part only on equal values: 5 against 5 fails
// Less and passes LessEqual. Swapping two lines of the list is harmless, but pairing a name with
// the wrong enumerator would compile unnoticed.
[[maybe_unused]] const bool corvane_lua_compare = Engine::Lua::ExportEnum<Render::CompareFunction>(
    "CompareFunction", {{"Disabled", Render::CompareFunction::Disabled},
                        {"Never", Render::CompareFunction::Never},
                        {"Less", Render::CompareFunction::Less},
                        {"Equal", Render::CompareFunction::Equal},
                        {"LessEqual", Render::CompareFunction::LessEqual},
                        {"Greater", Render::CompareFunction::Greater},
                        {"NotEqual", Render::CompareFunction::NotEqual},
                        {"GreaterEqual", Render::CompareFunction::GreaterEqual},
                        {"Always", Render::CompareFunction::Always}});

// Saturate and Wrap differ only at the ends of the range. By the usual meaning, with an eight-bit
// stencil, incrementing 255 stays at 255 with IncrementSaturate and becomes 0 with IncrementWrap;
// decrementing 0 stays at 0 or becomes 255.
[[maybe_unused]] const bool corvane_lua_stencil_op = Engine::Lua::ExportEnum<Render::StencilOp>(
    "StencilOp", {{"Keep", Render::StencilOp::Keep},
                  {"Zero", Render::StencilOp::Zero},
                  {"Replace", Render::StencilOp::Replace},
                  {"IncrementSaturate", Render::StencilOp::IncrementSaturate},
                  {"DecrementSaturate", Render::StencilOp::DecrementSaturate},
                  {"Invert", Render::StencilOp::Invert},
                  {"IncrementWrap", Render::StencilOp::IncrementWrap},
                  {"DecrementWrap", Render::StencilOp::DecrementWrap}});

}  // namespace
