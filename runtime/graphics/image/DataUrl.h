#pragma once

// Data URLs of images: the Base64 payload of one, and saving the picture it
// holds to the photo album (what ostrel_native.saveToFile does).

#include <string>
#include <string_view>

namespace ostrel {

// The payload after ";base64," when there is one; for another "data:image" URL nothing; for
// any other text with "?" what comes before the first "?"; else nothing.
std::string splitDataURL(std::string_view url);

// Decodes the Base64 payload and saves it to the photo album when it decodes as an image;
// the name is not used. False, logged, when nothing was saved.
bool saveDataURLToPhotoAlbum(const std::string& name, const std::string& dataUrl);

} // namespace ostrel
