/*
 * Loads an image from a named bundle inside the main one, after checking both names and that the
 * file exists.
 */
#include "sdk/account/values/Tools.h"

#include "platform/app/Bundle.h"
#include "platform/ui/Image.h"

#include <filesystem>

namespace ostrel {

namespace {

bool isPlainName(const std::string& name)
{
    // A NUL is refused too, since C file calls would end the path there.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

std::shared_ptr<platform::Image> Tools::imagesNamedFromCustomBundle(const std::string& name,
                                                                    const std::string& bundleName)
{
    if (!isPlainName(name) || !isPlainName(bundleName))
        return nullptr;
    std::filesystem::path path = std::filesystem::path(platform::Bundle::main().resourcePath())
        / (bundleName + ".bundle") / name;
    // With the error code given, a failing file check answers false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return nullptr;
    return platform::Image::imageWithContentsOfFile(path.string());
}

} // namespace ostrel
