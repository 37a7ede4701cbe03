#pragma once

// The screen's GL context: the root of the context tree (kind 13, no parent). Its
// default framebuffer holds a colour renderbuffer whose storage comes from the GL
// view's layer and a packed depth-stencil renderbuffer beside it; both get their
// storage when the view is laid out. Presenting shows the colour renderbuffer on
// the layer.

#include "runtime/graphics/gl/GLContext.h"

#include "platform/gl/GLLayer.h"

#include <memory>
#include <utility>

namespace ostrel {

class iOSGLContext : public GLContext {
public:
    // The services are what the graphics library lends the screen and its children.
    explicit iOSGLContext(std::shared_ptr<const GLContextServices> services = {});
    ~iOSGLContext() override;

    // Discards the depth contents and presents the colour renderbuffer.
    void swapBuffers() override;
    bool presentsTextures() const override { return eaglContext() != nullptr; }

    // Gives both screen renderbuffers storage of the layer's pixel size; from the
    // GL view's layout. Failures are logged; drawing goes on until the next layout.
    void allocateScreenStorage(const std::shared_ptr<platform::GLLayer>& layer);

    GLuint colorRenderbuffer() const { return m_colorRenderbuffer; }
    GLuint depthStencilRenderbuffer() const { return platformRenderbuffer(); }

    // Whether the screen got new storage since the last ask: it holds nothing presented
    // yet, so the frame loop clears and presents it even when nothing drew.
    bool takeStorageChanged() { return std::exchange(m_storageChanged, false); }

protected:
    // Straight GL calls the state record does not see: what they change goes back to what
    // the record holds, so the page's clear colour, colour mask and scissor test live on.
    void clearScreenStorage() override;

private:
    GLuint m_colorRenderbuffer = 0;
    bool m_storageChanged = false;
};

} // namespace ostrel
