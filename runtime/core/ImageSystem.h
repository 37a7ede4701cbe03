#pragma once

// The image-id registry of the native context: the id a script image carries
// (its nativeId) to the native image, so the canvas layers and the GL batch can
// find the image by number. The registry does not own the images; an image
// enters it when made and leaves it when freed. Main thread only.

#include <cstdint>
#include <unordered_map>

#include "runtime/core/RuntimeSystem.h"

namespace ostrel {

class Image;
class NativeContext;

class ImageSystem : public RuntimeSystem {
public:
    explicit ImageSystem(NativeContext* context);

    bool start() override { return true; }
    void update(float) override { }

    // A present id keeps its first image; a null image is not kept.
    void registerImage(std::uint32_t id, Image* image);
    // Logs at ERROR when the id was not registered.
    void unregisterImage(std::uint32_t id, Image* image);
    Image* findImage(std::uint32_t id) const;

    std::size_t size() const { return m_images.size(); }
    NativeContext* context() const { return m_context; }

private:
    NativeContext* m_context;
    std::unordered_map<std::uint32_t, Image*> m_images;
};

} // namespace ostrel
