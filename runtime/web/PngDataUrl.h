#pragma once

// PNG data URLs of RGBA pixels (libpng).

#include <cstdint>
#include <string>

namespace ostrel {

// The largest image (in RGBA bytes) encoded; a larger one answers "data:,".
constexpr std::uint64_t kMaxPngDataUrlBytes = 256ull * 1024 * 1024;

// "data:image/png;base64," and the padded Base64 of the PNG of `rgba` (width x height x 4
// bytes, top row first unless `bottomUp`), resized (nearest pixel) to the target size when
// that differs; a target of 0 or less means the source size. "data:," for an empty image
// or when encoding fails.
std::string encodePngDataURL(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, bool bottomUp,
                             std::int32_t targetWidth, std::int32_t targetHeight);

// Decodes the Base64 payload after the comma that follows "data:image" and hands the image
// bytes to the photo album (which keeps only PNG and JPEG). The key names nothing on disk.
// A text that is not an image data URL saves nothing.
void saveDataURLToFile(const std::string& key, const std::string& dataUrl);

} // namespace ostrel
