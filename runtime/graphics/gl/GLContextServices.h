#pragma once

// What the graphics library lends its GL contexts: the record of GL state every
// call passes through, the drawing buffer that puts a canvas texture on the
// screen and its blit program. The library object owns one set and hands it to
// the root context, whose children share it. A context without a factory
// still records its state in a GlStateShadow but has no drawing buffer, so it
// works for the screen clear and present.

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel {

class GLContext;
struct GLStats;

// The record of one GL context's state, as its context drives it. Exactly one
// record is current at a time; the GL calls themselves go through the static
// wrappers of GlStateShadow, which write into the current record.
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
    // Completes the GL work of this record's context before another context uses
    // the objects it shares (textures a child drew into).
    virtual void finishBeforeSwitch() = 0;
    // Where draws made while this record is current are counted: the root's.
    virtual void setStats(GLStats* stats) = 0;
    // The framebuffer that is the screen's storage, on the root's record only: drawing while
    // it is bound is new screen content, drawing elsewhere (an off-screen canvas) is not.
    virtual void setScreenFramebuffer(GLuint framebuffer) = 0;
};

// Puts a texture on a context's default framebuffer as one quad.
// A rectangle in the rendering context's own pixels.
struct GLRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const GLRect&, const GLRect&) = default;
};

class IDrawingBuffer {
public:
    virtual ~IDrawingBuffer() = default;
    // The texture the next present shows, width x height texels.
    virtual void setTexture(GLuint texture, std::int32_t width, std::int32_t height) = 0;
    virtual void present() = 0;
    // A buffer told that its context can show a texture as the screen's picture without
    // drawing it may leave a present owed: the texture, at its own size, covering the screen.
    // The context then shows it at its swap, or has it drawn (settle) before anything else
    // draws on the screen. Off by default: the present draws.
    virtual void setDefersPresent(bool) { }
    // The owed present's texture and size; false when none is owed.
    virtual bool owedPresent(GLuint&, std::int32_t&, std::int32_t&) const { return false; }
    // Draws an owed present now.
    virtual void settle() { }
    // Forgets an owed present: what it would have drawn is covered or gone.
    virtual void dropOwedPresent() { }
    // The texels of the texture that may have changed since the screen last took a picture
    // from it: given with each new picture (known false: anywhere), gathered until
    // pictureTaken. changedArea answers false when they may lie anywhere.
    virtual void addChangedArea(bool, const GLRect&) { }
    virtual bool changedArea(GLRect&) const { return false; }
    // The screen took the texture's picture as it is now.
    virtual void pictureTaken() { }
};

// The blit program shared by every context under one root.
class IDrawingBufferProgram {
public:
    virtual ~IDrawingBufferProgram() = default;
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
    // The GL state record (GlStateShadow): what a context gets while no factory is installed.
    static std::unique_ptr<IGlStateShadow> makeDefaultStateShadow();
};

} // namespace ostrel
