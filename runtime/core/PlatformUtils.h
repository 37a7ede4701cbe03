#pragma once

// Small services the runtime takes from the platform or keeps in one place:
// Base64, text conversions, whole-file and directory functions over stdio,
// device and system facts, the development-build switch and thread naming.
// Nothing here throws or logs (the log itself is built on these); failures are
// the neutral results each function documents. Everything may run on any
// thread unless marked main thread.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "runtime/core/ByteBuffer.h"

namespace ostrel {

namespace platform {
class View;
class Window;
}

// --- Text and encoding ---------------------------------------------------

// Standard alphabet with "=" padding; exactly 4 * ((length + 2) / 3) characters.
std::string base64Encode(const void* bytes, std::size_t length);
// Characters outside the alphabet (blanks, line breaks, "=") are skipped
// wherever they stand, so wrapped or unpadded input decodes like clean input.
std::vector<std::uint8_t> base64Decode(const char* text, std::size_t length);
inline std::vector<std::uint8_t> base64Decode(std::string_view text)
{
    return base64Decode(text.data(), text.size());
}

// count -1 reads up to a 0 unit. A high surrogate not followed by a low one is dropped.
std::string utf16ToUtf8(const char16_t* units, std::ptrdiff_t count);
// The platform's strings are UTF-16, as on the phone.
std::string cfStringToUtf8(std::u16string_view text);

// Decodes bytes in the named charset (an IANA name such as an HTTP content type
// carries) into UTF-8, NULs included. Null bytes or name,
// a name the system's converter does not know, or bytes that do not decode
// give nullopt.
std::optional<std::string> convertCharsetToUtf8(const void* bytes, std::size_t length, const char* charset);

// The text unchanged when index is not below its length; otherwise the part
// before the composed character sequence (base character with its combining
// marks, or a surrogate pair) that holds unit index, so no character is split.
std::u16string truncateToCharacterIndex(std::u16string_view text, std::size_t index);

// Compact JSON text of the value.
std::string jsonToString(const rapidjson::Value& value);

// --- Files and paths (UTF-8 paths) -----------------------------------------

// fopen itself; every file opening of the file layer, image and log code goes through here.
std::FILE* openFile(const char* path, const char* mode);
inline std::FILE* openFile(const std::string& path, const char* mode)
{
    return openFile(path.c_str(), mode);
}

// Empty on any failure, including a missing or an empty file.
ByteBuffer readWholeFile(const std::string& path);

std::string getBundleResourcePath();
ByteBuffer readBundleFile(const std::string& relativePath);
bool bundleFileExists(const std::string& relativePath);
bool bundleDirectoryExists(const std::string& relativePath);

bool isRegularFile(const std::string& path);
bool isDirectoryPath(const std::string& path);
bool isAbsolutePath(std::string_view path);
bool isAbsolutePathCStr(const char* path);

// "wb": created or truncated; true when the bytes were written and closing succeeded.
bool writeWholeFile(const std::string& path, const void* bytes, std::size_t length);
// Only absolute paths; the file is made when missing.
bool appendToFile(const std::string& path, const void* bytes, std::size_t length);
bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);

// Makes every missing component (mode 0777 under the umask); true when the
// path names a directory afterwards. A relative path whose first component is
// missing is not made.
bool makeDirectories(const std::string& path);
// makeDirectories of the part before the last "/" (one trailing "/" ignored);
// true without making anything when there is no "/" past the first character.
bool makeParentDirectories(const std::string& path);

// Whole seconds since the epoch; 0 when the path cannot be examined.
std::int64_t getFileModificationTime(const std::string& path);
std::string getDocumentsDirectory();

// --- Device, system and views --------------------------------------------

// major << 24 | minor << 16 | patch of the system version, computed once.
std::uint32_t systemVersionCode();
// The same code for a given version text ("17.4" -> 17 << 24 | 4 << 16);
// each part after the first is read one character past the previous number.
std::uint32_t systemVersionCodeOf(std::string_view version);

const char* getCpuArchName();
// Linux keeps at most 15 bytes of a thread name; longer names are cut.
void setThreadName(const char* name);

// True when the bundle's provisioning profile allows attaching a debugger
// ("get-task-allow" in its entitlements), or when the device stand-in says so.
bool isDevelopmentBuild();

const char* getDeviceBrand();
std::string getDeviceModel();
std::string getOsNameAndVersion();
const char* getPlatformName();
int getCutoutWidth();
// The screen seen in portrait and the notch, as the root view's screen adapter
// recorded them (points); 0 and false before the first layout.
float getPortraitWidth();
float getPortraitHeight();
bool isNotchUsed();
float getCutoutHeight();

// Adds "idfv" (copied text; empty when the device has no identifier).
void addVendorIdToJson(rapidjson::Value& object, rapidjson::Document::AllocatorType& allocator);

// The photo album on Linux is the directory "Photos" under the container root.
// Recognisable PNG or JPEG bytes are saved there as a new file named
// IMG_<number>.png or .jpg; anything else is dropped. Nothing is reported.
std::string photosAlbumDirectory();
void saveImageToPhotosAlbum(const void* bytes, std::size_t length);

// Main thread: these touch the application and its views.
// The application's first window, or none.
std::shared_ptr<platform::Window> getFirstWindow();
// From the status-bar orientation: landscape-left 3, landscape-right 1, else 0.
int getInterfaceOrientationCode();
// Change one part of the frame and keep the rest; a null view is ignored.
void setViewFrameY(platform::View* view, double y);
void setViewFrameHeight(platform::View* view, double height);

} // namespace ostrel
