#pragma once

// The painter's GL programs for one configuration (edge antialiasing, flipped view): the
// general program, which decides the draw type per pixel from its uniforms, and programs made
// on first use that each run only the code of one kind of paint, so that a software rasteriser
// spends nothing on the rest. Compiling and linking costs a GL driver far more than anything
// else a 2D context makes (a thousand allocations and milliseconds of processor time a
// program), so the painters of every 2D canvas, which all draw on the one shared 2D GL
// context, use one set. Uniform values belong to a program, not to a painter: each painter
// sets them again before its first draw with a program in a flush. Main thread, with a GL
// context of the programs' share group current, also when the set goes.

#include "runtime/graphics/painter/PainterUniforms.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ostrel {

class PainterPrograms {
public:
    // The attribute of an image quad's alpha (the position is 0, the texture coordinate 1).
    static constexpr GLuint vertexAlphaAttribute = 2;

    // One linked program and where its uniforms are.
    struct Program {
        GLuint program = 0;
        GLuint fragmentShader = 0;
        GLint viewSize = -1;
        GLint tex = -1;
        GLint frag = -1;
        GLint flipY = -1;
        // A variant that could not be made: the general program stands in.
        bool failed = false;
        // Its index among the programs, below slotCount.
        std::size_t slot = 0;
    };

    // The programs besides the general one: the first seven are the draw types of the
    // fragment shader (PainterShaderType), each the general source with the type fixed; the
    // others are small programs of their own for the common paints.
    enum class Kind : int {
        BoxGradient = int(PainterShaderType::BoxGradient),
        Image = int(PainterShaderType::Image),
        StencilShape = int(PainterShaderType::StencilShape),
        Triangles = int(PainterShaderType::Triangles),
        RadialGradient = int(PainterShaderType::RadialGradient),
        Text = int(PainterShaderType::Text),
        ImageCommand = int(PainterShaderType::ImageCommand),
        PlainColour,
        ImageQuad,
        Stencil,
        Count,
    };
    // The variants' slots, then the general program's.
    static constexpr std::size_t slotCount = std::size_t(Kind::Count) + 1;

    // Compiles and links the general program; null (logged) when that fails.
    static std::shared_ptr<PainterPrograms> create(bool antialias, std::int32_t flipFlag);
    ~PainterPrograms();
    PainterPrograms(const PainterPrograms&) = delete;
    PainterPrograms& operator=(const PainterPrograms&) = delete;

    bool antialias() const { return m_antialias; }
    std::int32_t flipFlag() const { return m_flipFlag; }
    const Program& general() const { return m_general; }
    // The program for the block's paint, made on first use; the general program when that one
    // cannot be made.
    const Program& programFor(const PainterUniforms& block);
    // The kind of program that draws the block's paint.
    static Kind kindOf(const PainterUniforms& block);

private:
    PainterPrograms(bool antialias, std::int32_t flipFlag);

    bool link(Program& program, GLuint fragmentShader);

    bool m_antialias;
    std::int32_t m_flipFlag;
    GLuint m_vertexShader = 0;
    Program m_general;
    std::array<Program, std::size_t(Kind::Count)> m_variants;
};

} // namespace ostrel
