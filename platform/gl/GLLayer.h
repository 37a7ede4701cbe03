#pragma once

// Stands in for the layer behind the screen's GL view (CAEAGLLayer): a size in points,
// a contents scale and an opacity. A context gives a colour renderbuffer RGBA8 storage
// of the layer's pixel size (EAGLContext::renderbufferStorageFromLayer); presenting
// that renderbuffer puts its pixels in the layer's screen image. No pixels of its own
// otherwise; main thread only.

#include "platform/gl/ScreenImage.h"

#include <cstdint>

namespace ostrel::platform {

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

    // The last presented picture (empty before the first present) and how many there were.
    const ScreenImage& screenImage() const { return m_screenImage; }
    uint64_t presentCount() const { return m_presentCount; }

private:
    friend class EAGLContext;
    void present(ScreenImage image);

    double m_width = 0;
    double m_height = 0;
    double m_contentsScale = 1;
    bool m_opaque = false;
    ScreenImage m_screenImage;
    uint64_t m_presentCount = 0;
};

} // namespace ostrel::platform
