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
    if (path.empty() || !stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0)
        return nullptr;
    return std::shared_ptr<Image>(new Image(path, {static_cast<double>(width), static_cast<double>(height)}));
}

} // namespace ostrel::platform
