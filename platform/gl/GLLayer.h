#pragma once

// Stands in for the layer behind the screen's GL view (CAEAGLLayer): a size in points,
// a contents scale and an opacity. A context gives a colour renderbuffer RGBA8 storage
// of the layer's pixel size (EAGLContext::renderbufferStorageFromLayer); presenting
// that renderbuffer makes its picture the layer's. The picture stays in GL storage and
// is read back into the screen image only when someone asks for it, so a frame costs
// no copy to memory that nobody looks at. Main thread only.

#include "platform/gl/ScreenImage.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>

namespace ostrel::platform {

class EAGLContext;

class GLLayer {
public:
    void setBounds(double width, double height);
    double width() const { return m_width; }
    double height() const { return m_height; }

    void setContentsScale(double scale);
    double contentsScale() const { return m_contentsScale; }

    // An opaque layer shows its colour without alpha: presented pixels get alpha 255.
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isOpaque() const { return m_opaque; }

    // Size of the storage a renderbuffer gets from this layer: points x scale, truncated.
    int pixelWidth() const;
    int pixelHeight() const;

    // The last presented picture (empty before the first present) and how many there
    // were. The first ask after a present reads the picture back from GL.
    const ScreenImage& screenImage() const;
    // The same from a thread other than the one whose context presented, while that thread issues
    // no GL and touches no layer: read through a context of its own in the presenting share group.
    const ScreenImage& screenImageFromAnotherThread() const;
    uint64_t presentCount() const { return m_presentCount; }

private:
    friend class EAGLContext;
    friend class EAGLSharegroup;
    // The picture now lives in `renderbuffer` (width x height) of `source`'s share
    // group and stays there untouched until it is read or replaced.
    void present(const std::shared_ptr<EAGLContext>& source, GLuint renderbuffer, int width, int height);
    // The picture now lives in `texture` (width x height, top row first) of `source`'s share
    // group, untouched until it is read or replaced.
    void presentTexture(const std::shared_ptr<EAGLContext>& source, GLuint texture, int width, int height);
    // Reads a waiting picture now, before its storage is reused or freed.
    void resolve() const;
    bool isShowing(GLuint renderbuffer) const
    {
        return m_pending && !m_sourceIsTexture && m_sourceRenderbuffer == renderbuffer;
    }
    bool isShowingTexture(GLuint texture) const
    {
        return m_pending && m_sourceIsTexture && m_sourceRenderbuffer == texture;
    }
    bool isWaitingOn(const EAGLContext* source) const { return m_pending && m_sourceKey == source; }
    // Read with `reader` already current: for a source that is being destroyed.
    void resolveWithCurrentContext(EAGLContext& reader) const;

    double m_width = 0;
    double m_height = 0;
    double m_contentsScale = 1;
    bool m_opaque = false;
    uint64_t m_presentCount = 0;

    // The presented picture not read back yet: where it is and how it is to be shown.
    mutable bool m_pending = false;
    mutable std::weak_ptr<EAGLContext> m_source;
    const EAGLContext* m_sourceKey = nullptr;
    // A renderbuffer (rows bottom first, as GL draws them), or a texture with rows top first.
    GLuint m_sourceRenderbuffer = 0;
    bool m_sourceIsTexture = false;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    bool m_sourceOpaque = false;
    // One buffer for every read back; same-size reads reuse its storage.
    mutable ScreenImage m_screenImage;
};

} // namespace ostrel::platform
