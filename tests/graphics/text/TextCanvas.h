/*
 * The constructor creates the GL objects and leaves framebuffer, program and blending bound;
 * drawing and reading rely on that state, so finish with one canvas before creating another. The
 * setters only store values, and the next draw call hands them to a TextDrawCommand that is
 * executed at once. Text passes through the transform, rectangles do not.
 */
#pragma once

// A small stand-in for a 2D canvas that draws only through the text side: an
// RGBA texture behind a framebuffer, a program that draws glyph quads the way
// the painter's text mode does (premultiplied texels, ONE / ONE_MINUS_SRC_ALPHA),
// axis-aligned rectangles by scissored clears, and the picture read back with
// the canvas's top row first and colours not premultiplied. A GL context must
// be current.

#include "platform/gl/ScreenImage.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextDrawCommand.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <string>

namespace ostrel::test {

class TextCanvas {
public:
    TextCanvas(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_renderer(m_cache, nullptr)
    {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // Null data only reserves the storage and leaves its content undefined; the clear below
        // makes it transparent.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_program = makeProgram();
        // Uniforms are set on the program in use, so this has to come before them.
        glUseProgram(m_program);
        // Canvas y = 0 is GL row 0, so the read-back rows come top row first.
        glUniform2f(glGetUniformLocation(m_program, "view"), static_cast<float>(width), static_cast<float>(height));
        glUniform1i(glGetUniformLocation(m_program, "tex"), 0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    ~TextCanvas()
    {
        m_cache.clear();
        // A program that is still in use would only be marked for deletion, so it is released
        // first.
        glUseProgram(0);
        glDeleteProgram(m_program);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteTextures(1, &m_texture);
    }

    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

    // font: family, size in CSS pixels, bold, italic.
    void setFont(const std::string& family, float size, bool bold = false, bool italic = false)
    {
        m_renderer.setFontFamily(family);
        m_size = size;
        m_bold = bold;
        m_italic = italic;
    }
    void setFill(std::uint32_t rgba) { m_fill = rgba; }
    void setStroke(std::uint32_t rgba) { m_stroke = rgba; }
    void setLineWidth(float width) { m_lineWidth = width; }
    void setAlign(std::int32_t align) { m_align = align; }
    void setBaseline(std::int32_t baseline) { m_baseline = baseline; }
    void setTransform(float a, float b, float c, float d, float e, float f)
    {
        float t[6] = {a, b, c, d, e, f};
        std::copy(t, t + 6, m_transform);
    }

    // Ignores the transform and the fill's alpha: a clear is not blended, so it overwrites the
    // pixels with an opaque colour. Edges go to the nearest whole pixel, and width and height must
    // not be negative. Each channel is one byte of 0xRRGGBBAA, so 0x336699FF gives red 0x33 = 51,
    // or 0.2.
    void fillRect(float x, float y, float w, float h)
    {
        auto byte = [this](int shift) { return ((m_fill >> shift) & 0xFF) / 255.0f; };
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(std::lround(w)),
                  static_cast<int>(std::lround(h)));
        glClearColor(byte(24), byte(16), byte(8), 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Left on, the scissor would clip the text drawn afterwards.
        glDisable(GL_SCISSOR_TEST);
    }

    // False when no command was made.
    bool fillText(const std::string& text, float x, float y) { return draw(text, x, y, false); }
    bool strokeText(const std::string& text, float x, float y) { return draw(text, x, y, true); }
    // In CSS pixels; the transform has no part in it.
    float measureText(const std::string& text) { return m_renderer.measureText(text, m_bold, m_italic, m_size); }

    platform::ScreenImage read() const
    {
        platform::ScreenImage image(m_width, m_height);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels().data());
        // Divides each colour by its alpha, rounded to nearest: 64 at alpha 128 becomes (64 x 255
        // + 64) / 128 = 128. The result is capped at 255 in case a colour exceeds its alpha.
        // Pixels with alpha 0 are skipped, which avoids a division by zero.
        for (std::size_t i = 0; i < image.pixels().size(); i += 4) {
            unsigned a = image.pixels()[i + 3];
            for (int c = 0; c < 3 && a; ++c)
                image.pixels()[i + c] = static_cast<std::uint8_t>(
                    std::min(255u, (image.pixels()[i + c] * 255u + a / 2) / a));
        }
        return image;
    }

    FontCache& cache() { return m_cache; }
    TextRenderer& renderer() { return m_renderer; }

private:
    // Fill and stroke differ in the colour and the factory used. The line width goes to both; for
    // a fill it only widens the bitmap.
    bool draw(const std::string& text, float x, float y, bool stroke)
    {
        auto command = stroke ? TextDrawCommand::createStroke(m_renderer, text, m_stroke, m_bold, m_italic, m_baseline,
                                                              m_align, m_transform, x, y, m_size, m_lineWidth)
                              : TextDrawCommand::createFill(m_renderer, text, m_fill, m_bold, m_italic, m_baseline,
                                                            m_align, m_transform, x, y, m_size, m_lineWidth);
        if (!command)
            return false;
        GLTextDrawTarget target;
        // Uploads the glyph bitmap and draws its quad right away, into the framebuffer bound at
        // this moment.
        command->execute(target);
        return true;
    }

    static GLuint compile(GLenum type, const char* source)
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    // The vertex shader maps canvas pixels to clip space: on a canvas 64 wide, x = 0 goes to -1,
    // 32 to 0 and 64 to 1. It does not flip y.
    static GLuint makeProgram()
    {
        GLuint program = glCreateProgram();
        GLuint vs = compile(GL_VERTEX_SHADER,
                            "attribute vec2 vertex; attribute vec2 tcoord; uniform vec2 view;"
                            "varying vec2 uv; void main() { uv = tcoord;"
                            "gl_Position = vec4(2.0 * vertex / view - 1.0, 0.0, 1.0); }");
        GLuint fs = compile(GL_FRAGMENT_SHADER,
                            "precision mediump float; varying vec2 uv; uniform sampler2D tex;"
                            "void main() { gl_FragColor = texture2D(tex, uv); }");
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Attribute locations take effect only when the program is linked, so both are bound
        // before that.
        glBindAttribLocation(program, 0, "vertex");
        glBindAttribLocation(program, 1, "tcoord");
        glLinkProgram(program);
        // The shaders are still attached, so GL only marks them here and frees them together with
        // the program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        return program;
    }

    int m_width;
    int m_height;
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    GLuint m_program = 0;
    // Must stay declared before m_renderer, which is constructed with it: members are built in
    // this order and destroyed in reverse.
    FontCache m_cache;
    TextRenderer m_renderer;
    float m_size = 10;
    bool m_bold = false;
    bool m_italic = false;
    // 0xRRGGBBAA, so this is opaque black.
    std::uint32_t m_fill = 0x000000FF;
    std::uint32_t m_stroke = 0x000000FF;
    float m_lineWidth = 1;
    std::int32_t m_align = TextDrawCommand::Left;
    std::int32_t m_baseline = TextDrawCommand::Alphabetic;
    // In canvas order a, b, c, d, e, f: x' = a x + c y + e and y' = b x + d y + f. The default is
    // the identity.
    float m_transform[6] = {1, 0, 0, 1, 0, 0};
};

} // namespace ostrel::test
