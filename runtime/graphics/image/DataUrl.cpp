#include "runtime/graphics/image/DataUrl.h"

#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/image/ImageDecoder.h"

#include <GLES2/gl2.h>

#include <vector>

namespace ostrel {

std::string splitDataURL(std::string_view url)
{
    static constexpr std::string_view kBase64 = ";base64,";
    // After the marker, whatever parameters come before it ("data:image/svg+xml;charset=...").
    if (std::size_t marker = url.find(kBase64); marker != std::string_view::npos)
        return std::string(url.substr(marker + kBase64.size()));
    // Only Base64 payloads are images here; a plain data URL has none to give.
    if (url.find("data:image") != std::string_view::npos)
        return {};
    if (std::size_t query = url.find('?'); query != std::string_view::npos)
        return std::string(url.substr(0, query));
    return {};
}

bool saveDataURLToPhotoAlbum(const std::string&, const std::string& dataUrl)
{
    std::string payload = splitDataURL(dataUrl);
    std::vector<std::uint8_t> bytes = base64Decode(payload);
    // The album keeps what it is given: only a whole picture goes there.
    if (bytes.empty() || !decodeImage(bytes.data(), bytes.size(), GL_UNSIGNED_BYTE, 4, false, false)) {
        nativeLog(LogLevel::Error, "saveToFile: the data URL holds no image");
        return false;
    }
    saveImageToPhotosAlbum(bytes.data(), bytes.size());
    return true;
}

} // namespace ostrel
