#pragma once

// Images of the SDK's own resource bundles inside the main bundle.

#include <memory>
#include <string>

namespace ostrel::platform {
class Image;
}

namespace ostrel {

class Tools {
public:
    // The file of exactly that name (no extension or scale suffix added) in
    // "<bundleName>.bundle" of the main bundle; none when missing. A name holding "/" or
    // "..", or empty, is refused: it would reach outside the bundle.
    static std::shared_ptr<platform::Image> imagesNamedFromCustomBundle(const std::string& name,
                                                                        const std::string& bundleName);
};

} // namespace ostrel
