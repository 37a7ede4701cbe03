#pragma once

// The memory manager of WebGL textures that hold images. Every upload of an
// Image into a WebGL texture goes through it and is recorded, so that under
// memory pressure a texture not drawn since its upload can give its GPU copy
// up for a 1 x 1 placeholder and be rebuilt from its file once it is drawn
// again. An upload that runs out of GPU memory gets the placeholder at once.
// It holds no references: a texture leaves the lists, and stops being the bound
// one, as it goes. Main thread.

#include "runtime/core/GraphicsServices.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace ostrel {

class GLContext;
class Image;
class WebGLTexture;

class ImageCache : public IImageCache {
public:
    using Clock = std::chrono::steady_clock;

    // screen: the GL context uploads and restores fall back to when the asking one is unknown.
    explicit ImageCache(GLContext* screen = nullptr);
    ~ImageCache() override;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    void addTexture(WebGLTexture* texture);
    // The texture leaves the lists and, when it is the bound one, stops being bound.
    void removeTexture(WebGLTexture* texture);
    // Any texture can be bound, also one wrapped around another owner's GL name that is in
    // no list: the bound texture is told, so that its end unbinds it whatever made it.
    void setBoundTexture(WebGLTexture* texture);
    WebGLTexture* boundTexture() const { return m_boundTexture; }

    // An Image into the bound texture, on the GL context that asked.
    void texImage2D(GLContext* context, GLenum target, GLint level, GLenum internalFormat, GLenum type,
                    const Image& image, bool premultiply, bool flipY);
    // The one glTexImage2D path for image pixels: warns above the maximum texture size
    // (and uploads anyway); a non-RGBA upload runs at unpack alignment 1.
    void uploadTexImage2D(GLContext* context, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels);
    // The WebGL drawElements and drawArrays: stamp the bound texture as drawn, and queue its
    // restore when it was given up.
    void drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset);
    void drawArrays(GLenum mode, GLint first, GLsizei count);

    // Once per frame. The start of low memory queues evictions and restores and runs one
    // pass; otherwise a pass runs when restores wait (drawn since they were given up).
    void setLowMemory(bool low) override;
    bool lowMemory() const { return m_lowMemory; }

    void queueEvictionsAndRestores();
    // Evicts and restores in queue order, stopping after the first step that ends more than
    // the budget after the pass began.
    void processQueue();

    const std::vector<WebGLTexture*>& textures() const { return m_textures; }
    std::size_t queueLength() const { return m_queue.size(); }
    static constexpr std::chrono::milliseconds kPassBudget {15};

private:
    void markDrawn();
    void enqueue(WebGLTexture* texture);
    void uploadPlaceholder(WebGLTexture& texture);
    // Binds texture to TEXTURE_2D on context, runs work, and puts the context's binding back.
    template<typename Work>
    void withBoundTexture(GLContext* context, WebGLTexture& texture, Work work);
    GLContext* contextFor(GLContext* context) const { return context ? context : m_screen; }

    GLContext* m_screen;
    WebGLTexture* m_boundTexture = nullptr;
    std::vector<WebGLTexture*> m_textures;
    std::deque<WebGLTexture*> m_queue;
    // Textures remember the frame they were last drawn in; the stamp never moves, so
    // "in use" means drawn since the last upload (which resets the texture's stamp to 0).
    std::uint32_t m_frameStamp = 1;
    bool m_lowMemory = false;
};

} // namespace ostrel
