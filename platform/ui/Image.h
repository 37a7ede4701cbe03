#pragma once

// Stands in for an image loaded by name from the main bundle. Nothing is drawn
// headless, so only the file and its size in pixels are kept; the size is read
// from the file's header with stb_image. A missing or unreadable file gives none.
// Images drawn in code (a colour swatch, a gradient) keep their RGBA pixels instead.

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class Image {
public:
    // How an image view draws the image: as it is, or as a template whose opaque pixels take
    // the view's tint colour.
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

    // The file at the name's path inside the main bundle ("Resources.bundle/bg.jpg").
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);

    // Pixels in rows of RGBA bytes, top row first; none (null) when the count does not match
    // the size. The scale is pixels per point.
    static std::shared_ptr<Image> imageWithPixels(int width, int height, double scale, std::vector<std::uint8_t> rgba);

    // The same picture drawn in that mode; the original is left as it is.
    std::shared_ptr<Image> imageWithRenderingMode(RenderingMode mode) const;
    RenderingMode renderingMode() const { return m_renderingMode; }

    const std::string& path() const { return m_path; }
    // In pixels.
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    // In points: a file named "@2x" or "@3x" holds that many pixels per point.
    Size pointSize() const { return {m_size.width / m_scale, m_size.height / m_scale}; }
    const std::vector<std::uint8_t>& pixels() const { return m_pixels; }
    // The pixel's RGBA bytes; zero outside the image or for a file image.
    std::uint32_t pixelAt(int x, int y) const;

    // A copy of the picture that a view stretches (or tiles) between the cap insets, in points,
    // keeping the caps as they are.
    enum class ResizingMode { Tile, Stretch };
    std::shared_ptr<Image> resizableImageWithCapInsets(const EdgeInsets& capInsets, ResizingMode mode) const;
    EdgeInsets capInsets() const { return m_capInsets; }
    ResizingMode resizingMode() const { return m_resizingMode; }
    bool isResizable() const { return m_resizable; }

private:
    Image(std::string path, Size size, double scale)
        : m_path(std::move(path))
        , m_size(size)
        , m_scale(scale)
    {
    }
    std::string m_path;
    Size m_size;
    double m_scale = 1;
    std::vector<std::uint8_t> m_pixels;
    EdgeInsets m_capInsets;
    ResizingMode m_resizingMode = ResizingMode::Tile;
    bool m_resizable = false;
    RenderingMode m_renderingMode = RenderingMode::Automatic;
};

} // namespace ostrel::platform
