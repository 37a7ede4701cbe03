#pragma once

// Puts a canvas texture on its GL context's default framebuffer: one textured quad
// (the blit) on the main canvas's CSS box, the screen around it cleared. A 2D canvas's texture holds its top
// row first and is drawn with flipY; a WebGL canvas's is drawn as GL rendered it.
// A texture the rectangle holds at its own size is copied texel for texel, unfiltered;
// one the rectangle scales is filtered.

#include "runtime/graphics/gl/GLContextServices.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace ostrel {

class GLContext;
class DrawingBufferProgram;

class DrawingBuffer final : public IDrawingBuffer {
public:
    DrawingBuffer(GLContext& glContext, bool flipY);
    ~DrawingBuffer() override;
    DrawingBuffer(const DrawingBuffer&) = delete;
    DrawingBuffer& operator=(const DrawingBuffer&) = delete;

    bool init();
    void setTexture(GLuint texture, std::int32_t width, std::int32_t height) override;
    void present() override;
    void setDefersPresent(bool defers) override { m_defersPresent = defers; }
    bool owedPresent(GLuint& texture, std::int32_t& width, std::int32_t& height) const override;
    void settle() override;
    void dropOwedPresent() override { m_owed = false; }
    void addChangedArea(bool known, const GLRect& area) override;
    bool changedArea(GLRect& area) const override;
    void pictureTaken() override;

    // A compiled shader, or 0 with the failure logged.
    static GLuint createShader(GLenum type, const char* source);

    bool flipY() const { return m_flipY; }
    GLuint texture() const { return m_texture; }
    GLuint vertexBuffer() const { return m_vertexBuffer; }

    // Where the main canvas's texture lands on the screen, in GL's pixels (y from the bottom).
    struct ScreenBox {
        GLint x = 0;
        GLint y = 0;
        GLsizei width = 0;
        GLsizei height = 0;
        bool coversScreen = false;
    };
    static ScreenBox screenBox();

private:
    // The state the blit needs; set at init and again at every present, since other
    // users of the same context may change it in between.
    void applyBlitState(const DrawingBufferProgram* program);
    void draw();
    DrawingBufferProgram* program();

    GLContext& m_glContext;
    GLuint m_texture = 0;
    std::int32_t m_textureWidth = 0;
    std::int32_t m_textureHeight = 0;
    GLuint m_vertexBuffer = 0;
    bool m_flipY;
    bool m_defersPresent = false;
    bool m_owed = false;
    // Texels changed since the screen last took the texture's picture: within m_changed, or
    // anywhere.
    bool m_changedKnown = false;
    GLRect m_changed;
};

} // namespace ostrel
