// Fuzz target: image files as they come from the network or a package. The first byte chooses
// how the picture is asked for (channels, premultiplied, flipped, packed 16-bit type); the rest
// is the file, whose header is read and which is then decoded (also when the header was
// refused: the decoder must refuse it too, or decode it whole). The seeds in corpus/image are
// tiny PNG, JPEG, GIF and BMP files.

#include "runtime/core/Log.h"
#include "runtime/graphics/image/ImageDecoder.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A corrupt file logs a line; at fuzzing rates that is all the fuzzer would do.
    ostrel::setLogLevel(5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    const std::uint8_t* file = data + 1;
    const std::size_t fileSize = size - 1;

    ostrel::ImageHeader header;
    std::string reason;
    const bool known = ostrel::readImageHeader(file, fileSize, &header, &reason);
    if (known && (header.width <= 0 || header.height <= 0 || !ostrel::imageSizeAllowed(header.width, header.height)))
        std::abort();
    // Pictures within the limits but of many megapixels only cost time here.
    if (known && static_cast<std::int64_t>(header.width) * header.height > 4096 * 1024)
        return 0;

    static constexpr std::uint32_t kTypes[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT_4_4_4_4, GL_UNSIGNED_SHORT_5_5_5_1,
                                               GL_UNSIGNED_SHORT_5_6_5};
    const std::int32_t components = 1 + (mode & 3);
    const std::uint32_t glType = kTypes[(mode >> 2) & 3];
    const bool premultiply = (mode & 0x10) != 0 && components == 4;
    const bool flipY = (mode & 0x20) != 0;
    ostrel::DecodedImage image = ostrel::decodeImage(file, fileSize, glType, components, premultiply, flipY);
    if (image && known && (image.width != header.width || image.height != header.height))
        std::abort();
    return 0;
}
