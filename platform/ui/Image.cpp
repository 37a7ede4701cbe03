/*
 * Makes images from a file, of which only the size is read, or from RGBA bytes kept in memory, and
 * hands them out as shared pointers. The factories return null for input they can't use. The
 * methods that set a rendering mode or cap insets change a copy, so an image already shared keeps
 * its settings.
 */
#include "platform/ui/Image.h"

#include "platform/app/Bundle.h"

#include <stb_image.h>

namespace ostrel::platform {

std::shared_ptr<Image> Image::imageNamed(const std::string& name)
{
    std::string path = Bundle::main().pathForResource(name, "");
    if (path.empty())
        return nullptr;
    return imageWithContentsOfFile(path);
}

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // stbi_info reads the size without decoding the picture and returns 0 for a file it can't open
    // or recognise.
    if (path.empty() || !stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0)
        return nullptr;
    double scale = path.find("@3x") != std::string::npos ? 3 : path.find("@2x") != std::string::npos ? 2 : 1;
    return std::shared_ptr<Image>(new Image(path, {static_cast<double>(width), static_cast<double>(height)}, scale));
}

std::shared_ptr<Image> Image::imageWithPixels(int width, int height, double scale, std::vector<std::uint8_t> rgba)
{
    // The byte count is worked out in size_t, not int, so large sides don't overflow an int; a 2
    // by 3 image needs 24 bytes.
    if (width <= 0 || height <= 0 || scale <= 0
        || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return nullptr;
    std::shared_ptr<Image> image(new Image({}, {static_cast<double>(width), static_cast<double>(height)}, scale));
    image->m_pixels = std::move(rgba);
    return image;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(RenderingMode mode) const
{
    std::shared_ptr<Image> image(new Image(*this));
    image->m_renderingMode = mode;
    return image;
}

std::uint32_t Image::pixelAt(int x, int y) const
{
    const int width = static_cast<int>(m_size.width);
    if (m_pixels.empty() || x < 0 || y < 0 || x >= width || y >= static_cast<int>(m_size.height))
        return 0;
    // Rows follow one another at four bytes a pixel: in an image 10 wide, pixel (3, 2) starts at
    // byte (2 * 10 + 3) * 4 = 92.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))
        * 4;
    // Red goes in the top byte and alpha in the lowest, so opaque red reads 0xFF0000FF on any byte
    // order.
    return (std::uint32_t(m_pixels[at]) << 24) | (std::uint32_t(m_pixels[at + 1]) << 16)
        | (std::uint32_t(m_pixels[at + 2]) << 8) | std::uint32_t(m_pixels[at + 3]);
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(const EdgeInsets& capInsets, ResizingMode mode) const
{
    std::shared_ptr<Image> image(new Image(*this));
    image->m_capInsets = capInsets;
    image->m_resizingMode = mode;
    image->m_resizable = true;
    return image;
}

} // namespace ostrel::platform
