#include "platform/gl/GLLayer.h"

#include "platform/gl/EAGLContext.h"

#include <cmath>

namespace ostrel::platform {

namespace {

int toPixels(double points, double scale)
{
    double pixels = std::trunc(points * scale);
    // NaN and negative sizes give no storage rather than an undefined conversion.
    if (!(pixels > 0))
        return 0;
    return pixels > 1e9 ? 1000000000 : static_cast<int>(pixels);
}

} // namespace

void GLLayer::setBounds(double width, double height)
{
    m_width = width;
    m_height = height;
}

void GLLayer::setContentsScale(double scale)
{
    m_contentsScale = scale;
}

int GLLayer::pixelWidth() const
{
    return toPixels(m_width, m_contentsScale);
}

int GLLayer::pixelHeight() const
{
    return toPixels(m_height, m_contentsScale);
}

const ScreenImage& GLLayer::screenImage() const
{
    resolve();
    return m_screenImage;
}

const ScreenImage& GLLayer::screenImageFromAnotherThread() const
{
    auto source = m_pending ? m_source.lock() : nullptr;
    if (!source)
        return m_screenImage;
    // The presenting context stays current on its own thread: a context is current on one
    // thread at a time, so this thread reads through another of the same share group.
    std::shared_ptr<EAGLContext> reader = EAGLContext::create(source->api(), source->sharegroup());
    if (reader && EAGLContext::setCurrentContext(reader)) {
        resolveWithCurrentContext(*reader);
        EAGLContext::setCurrentContext(nullptr);
    }
    return m_screenImage;
}

void GLLayer::present(const std::shared_ptr<EAGLContext>& source, GLuint renderbuffer, int width, int height)
{
    m_pending = true;
    m_source = source;
    m_sourceKey = source.get();
    m_sourceRenderbuffer = renderbuffer;
    m_sourceIsTexture = false;
    m_sourceWidth = width;
    m_sourceHeight = height;
    // The opacity of the moment of the present, not of the read.
    m_sourceOpaque = m_opaque;
    ++m_presentCount;
}

void GLLayer::presentTexture(const std::shared_ptr<EAGLContext>& source, GLuint texture, int width, int height)
{
    present(source, texture, width, height);
    m_sourceIsTexture = true;
}

void GLLayer::resolve() const
{
    if (!m_pending)
        return;
    m_pending = false;
    auto source = m_source.lock();
    m_source.reset();
    // A source gone without handing the picture over (it reads waiting pictures as it
    // goes) leaves nothing to read; the previous image is kept rather than guessed at.
    if (source
        && !source->readPicture(m_sourceRenderbuffer, m_sourceIsTexture, m_sourceWidth, m_sourceHeight, m_sourceOpaque,
                                m_screenImage))
        m_screenImage = ScreenImage();
}

void GLLayer::resolveWithCurrentContext(EAGLContext& reader) const
{
    if (!m_pending)
        return;
    m_pending = false;
    m_source.reset();
    if (!reader.readPictureWithCurrentContext(m_sourceRenderbuffer, m_sourceIsTexture, m_sourceWidth, m_sourceHeight,
                                              m_sourceOpaque, m_screenImage))
        m_screenImage = ScreenImage();
}

} // namespace ostrel::platform
