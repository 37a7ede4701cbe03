#pragma once

// Stands in for an image loaded by name from the main bundle. Nothing is drawn
// headless, so only the file and its size in pixels are kept; the size is read
// from the file's header with stb_image. A missing or unreadable file gives none.

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace ostrel::platform {

class Image {
public:
    // The file at the name's path inside the main bundle ("Resources.bundle/bg.jpg").
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);

    const std::string& path() const { return m_path; }
    Size size() const { return m_size; }

private:
    Image(std::string path, Size size)
        : m_path(std::move(path))
        , m_size(size)
    {
    }
    std::string m_path;
    Size m_size;
};

} // namespace ostrel::platform
