#include "platform/gl/GLLayer.h"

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

void GLLayer::present(ScreenImage image)
{
    if (m_opaque) {
        auto& pixels = image.pixels();
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    m_screenImage = std::move(image);
    ++m_presentCount;
}

} // namespace ostrel::platform
