#pragma once
// The vocabulary of the render device: pipeline state (blending, depth, stencil, colour
// writes, culling), the one vertex format every mesh and batch uses, and texture settings.
// Enumerations keep the numbering materials and documents use, so they map one to one.
#include <cstdint>
#include <limits>

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace Engine::Render {

enum class CompareFunction : std::uint8_t {
    Disabled = 0, Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7,
    Always = 8,
};

enum class StencilOp : std::uint8_t {
    Keep = 0, Zero = 1, Replace = 2, IncrementSaturate = 3, DecrementSaturate = 4, Invert = 5, IncrementWrap = 6,
    DecrementWrap = 7,
};

// Bits of the colour channels a draw writes.
enum ColorWriteMask : std::uint8_t { ColorWriteAlpha = 1, ColorWriteBlue = 2, ColorWriteGreen = 4, ColorWriteRed = 8,
                                     ColorWriteAll = 15 };

enum class BlendFactor : std::uint8_t {
    Zero = 0, One = 1, DstColor = 2, SrcColor = 3, OneMinusDstColor = 4, SrcAlpha = 5, OneMinusSrcColor = 6,
    DstAlpha = 7, OneMinusDstAlpha = 8, SrcAlphaSaturate = 9, OneMinusSrcAlpha = 10,
};

// Front faces are the ones whose corners run clockwise on the screen.
enum class CullMode : std::uint8_t { Off = 0, Front = 1, Back = 2 };

enum ClearFlags : std::uint8_t { ClearColor = 1, ClearDepth = 2, ClearStencil = 4,
                                 ClearAll = ClearColor | ClearDepth | ClearStencil };

struct BlendState {
    bool enabled = false;
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;

    static constexpr BlendState Opaque() { return {}; }
    // Straight alpha: colour by source alpha, alpha accumulates as coverage.
    static constexpr BlendState Alpha() {
        return {true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                BlendFactor::OneMinusSrcAlpha};
    }
    static constexpr BlendState Additive() {
        return {true, BlendFactor::SrcAlpha, BlendFactor::One, BlendFactor::One, BlendFactor::One};
    }
    friend constexpr bool operator==(const BlendState&, const BlendState&) = default;
};

// Disabled unless comparison is something other than Disabled.
struct StencilState {
    CompareFunction comparison = CompareFunction::Disabled;
    std::uint8_t reference = 0;
    std::uint8_t readMask = 255;
    std::uint8_t writeMask = 255;
    StencilOp pass = StencilOp::Keep;
    StencilOp fail = StencilOp::Keep;
    StencilOp zFail = StencilOp::Keep;

    constexpr bool enabled() const { return comparison != CompareFunction::Disabled; }
    friend constexpr bool operator==(const StencilState&, const StencilState&) = default;
};

struct RenderState {
    BlendState blend;
    StencilState stencil;
    CompareFunction depthTest = CompareFunction::LessEqual;  // Disabled or Always: no depth test
    bool depthWrite = true;
    CullMode cull = CullMode::Back;
    std::uint8_t colorMask = ColorWriteAll;

    friend constexpr bool operator==(const RenderState&, const RenderState&) = default;
};

// The one vertex layout: meshes, sprites, UI batches and text all fill it. clipRect is a
// rectangle (xMin, yMin, xMax, yMax) in the vertex's own space; fragments outside it are
// dropped, so rectangular masks never split a batch. noClip() lets everything through.
struct DeviceVertex {
    Vector3 position;
    Color32 color{255, 255, 255, 255};
    Vector2 uv0;
    Vector4 uv1;
    Vector3 normal{0.0f, 0.0f, -1.0f};
    Vector4 clipRect = noClip();

    static constexpr Vector4 noClip() {
        constexpr float big = 1e30f;
        return {-big, -big, big, big};
    }
};

enum class FilterMode : std::uint8_t { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode : std::uint8_t { Repeat = 0, Clamp = 1, Mirror = 2 };

struct TextureDesc {
    int width = 0;
    int height = 0;
    FilterMode filter = FilterMode::Bilinear;
    TextureWrapMode wrapU = TextureWrapMode::Clamp;
    TextureWrapMode wrapV = TextureWrapMode::Clamp;
    bool mipmaps = false;
    friend constexpr bool operator==(const TextureDesc&, const TextureDesc&) = default;
};

// A material or global value as draws receive it: a float (in x) or a four-vector.
struct ShaderValue {
    Vector4 value;
    bool scalar = false;
    friend constexpr bool operator==(const ShaderValue& a, const ShaderValue& b) {
        return a.scalar == b.scalar && a.value.x == b.value.x && a.value.y == b.value.y && a.value.z == b.value.z &&
               a.value.w == b.value.w;
    }
};

struct RectInt {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const RectInt&, const RectInt&) = default;
};

}  // namespace Engine::Render
