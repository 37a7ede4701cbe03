#pragma once

// The shader program of the drawing-buffer blit: one textured quad. One per root
// GL context, made on first use and shared by every drawing buffer under it.

#include "runtime/graphics/gl/GLContextServices.h"

#include <GLES2/gl2.h>

namespace ostrel {

class DrawingBufferProgram final : public IDrawingBufferProgram {
public:
    static const char* const kVertexSource;
    static const char* const kFragmentSource;

    DrawingBufferProgram() = default;
    ~DrawingBufferProgram() override;
    DrawingBufferProgram(const DrawingBufferProgram&) = delete;
    DrawingBufferProgram& operator=(const DrawingBufferProgram&) = delete;

    // Compiles and links; false with the failure logged. What was made so far stays.
    bool init();

    GLuint program = 0;
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLint positionLocation = 0;
    GLint coordLocation = 0;
};

} // namespace ostrel
