#pragma once

// The uniform block one draw of the painter's GL back end is rendered with: eleven vec4s
// (the fragment shader's `frag` array), uploaded whole for each draw, and the draw types its
// fragment shader tells apart. The fields sit in the order the shader reads them; each
// 3 x 3 matrix is three columns padded to a vec4.

#include <array>
#include <cstdint>

namespace ostrel {

// What the fragment shader draws: the block's `type`.
enum class PainterShaderType : std::int32_t {
    BoxGradient = 0,    // a colour, or a box gradient between two colours
    Image = 1,          // an image paint, sampled through the paint transform
    StencilShape = 2,   // a shape whose colour is never written
    Triangles = 3,      // textured triangles
    RadialGradient = 4, // a gradient texture along two circles
    Text = 5,           // a text bitmap
    ImageCommand = 6,   // an image quad, and the source layer's blit
};

// How the block's image paint stores its texels: the block's `texType`.
enum class PainterTexelType : std::int32_t {
    Premultiplied = 0,
    Straight = 1,
    Alpha = 2,
};

struct PainterUniforms {
    std::array<float, 12> scissorMat {}; // inverse of the scissor transform; zero without a scissor
    std::array<float, 12> paintMat {};   // inverse of the paint transform
    std::array<float, 4> innerCol {};    // premultiplied
    std::array<float, 4> outerCol {};    // premultiplied
    std::array<float, 2> scissorExt {};  // half-extents; (1, 1) without a scissor
    std::array<float, 2> scissorScale {};
    // The paint's extent, radius and feather; a radial gradient keeps its end circle's centre
    // and the two radii here instead.
    std::array<float, 2> extent {};
    float radius = 0;
    float feather = 0;
    float strokeMult = 0;
    float strokeThr = 0; // -1, or the threshold of a stencilled stroke's first pass
    float texType = 0;   // a PainterTexelType
    float type = 0;      // a PainterShaderType

    PainterShaderType shaderType() const { return PainterShaderType(std::int32_t(type)); }
    void setShaderType(PainterShaderType value) { type = float(std::int32_t(value)); }
    void setTexelType(PainterTexelType value) { texType = float(std::int32_t(value)); }
    float alpha() const { return innerCol[3]; }

    // One colour (inner and outer the same).
    bool oneColour() const { return innerCol == outerCol; }
    // A scissor that lets every pixel through.
    bool unscissored() const
    {
        for (float f : scissorMat) {
            if (f != 0)
                return false;
        }
        return scissorExt == std::array<float, 2> {1, 1} && scissorScale == std::array<float, 2> {1, 1};
    }

    // One colour without a scissor, whose edge fade discards nothing: the box gradient and
    // the scissor mask both come to nothing, so the colour is all a pixel gets.
    bool plainColour() const
    {
        return shaderType() == PainterShaderType::BoxGradient && strokeThr < 0 && oneColour() && unscissored();
    }

    // A block that draws a stencil shape and nothing else.
    static PainterUniforms stencilShape()
    {
        PainterUniforms block;
        block.strokeThr = -1;
        block.setShaderType(PainterShaderType::StencilShape);
        return block;
    }
};

// The block as the GL back end keeps it: 180 bytes apart, the 176-byte block and 4 more.
struct PainterUniformSlot {
    PainterUniforms block;
    float padding = 0;
};

static_assert(sizeof(PainterUniforms) == 44 * sizeof(float), "the block is eleven vec4s");
static_assert(sizeof(PainterUniformSlot) == 180, "blocks are 180 bytes apart");

} // namespace ostrel
