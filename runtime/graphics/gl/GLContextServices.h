#pragma once

// What the graphics library lends its GL contexts: the record of GL state every
// call passes through, the drawing buffer that puts a canvas texture on the
// screen and its blit program. The library object owns one set and hands it to
// the root context, whose children share it. A context without a factory
// records its state in a small pass-through record of its own and has no
// drawing buffer, so it still works for the screen clear and present.

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel {

class GLContext;

// The record of one GL context's state. Exactly one record is current at a time.
// The recording calls issue their GL call and remember it; finish, the deletes
// and the queries go straight to GL but pass here so the record stays true.
class IGlStateShadow {
public:
    virtual ~IGlStateShadow() = default;

    // Makes this record current; with apply, first issues the calls in which it
    // differs from the record current before (for contexts sharing one GL context).
    virtual void makeCurrent(bool apply) = 0;
    // Reads the number of vertex attributes and records each; once, after the
    // default framebuffer was made.
    virtual void initVertexAttribs() = 0;
    // The framebuffer this record holds as bound.
    virtual GLuint boundFramebuffer() const = 0;

    virtual void bindFramebuffer(GLenum target, GLuint framebuffer) = 0;
    virtual void bindRenderbuffer(GLenum target, GLuint renderbuffer) = 0;
    virtual void activeTexture(GLenum unit) = 0;
    virtual void bindTexture(GLenum target, GLuint texture) = 0;
    virtual void disable(GLenum capability) = 0;
    virtual void blendFunc(GLenum source, GLenum destination) = 0;
    virtual void viewport(GLint x, GLint y, GLsizei width, GLsizei height) = 0;
    virtual void scissor(GLint x, GLint y, GLsizei width, GLsizei height) = 0;

    virtual void finish() = 0;
    virtual void deleteRenderbuffer(GLuint renderbuffer) = 0;
    virtual void deleteTexture(GLuint texture) = 0;
};

// Puts a texture on a context's default framebuffer as one quad.
class IDrawingBuffer {
public:
    virtual ~IDrawingBuffer() = default;
    // The texture the next present shows.
    virtual void setTexture(GLuint texture) = 0;
    virtual void present() = 0;
};

// The blit program shared by every context under one root.
class IDrawingBufferProgram {
public:
    virtual ~IDrawingBufferProgram() = default;
};

// A rectangle in the rendering context's own pixels.
struct GLRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const GLRect&, const GLRect&) = default;
};

// The viewport and scissor a rendering context wants. A GL context applies them
// for the rendering context set on it, which must also implement this (the 2D
// and WebGL contexts do); one that does not leaves GL's rectangles alone.
class IViewportSource {
public:
    virtual ~IViewportSource() = default;
    virtual GLRect viewportRect() const = 0;
    virtual GLRect scissorRect() const = 0;
};

struct GLContextServices {
    // A fresh record with GL's default values, no GL call.
    std::function<std::unique_ptr<IGlStateShadow>()> makeStateShadow;
    // Made once per context, on its first drawing-buffer source.
    std::function<std::unique_ptr<IDrawingBuffer>(GLContext& context, bool flip)> makeDrawingBuffer;
    // Made and initialised; held by the root context.
    std::function<std::unique_ptr<IDrawingBufferProgram>()> makeDrawingBufferProgram;
    // A pass-through record: what a context gets while no factory is installed.
    static std::unique_ptr<IGlStateShadow> makeDefaultStateShadow();
};

} // namespace ostrel
