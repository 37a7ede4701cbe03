#include "runtime/graphics/image/Image.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/ImageSystem.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/Url.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/image/DataUrl.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/web/loader/ResourceBody.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/loader/ScriptRequest.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

namespace {

// Image ids are never reused while the process runs, so a stale id held by script or a
// command buffer can only miss, never name another picture.
std::atomic<std::int32_t> s_lastImageId {0};

struct GLFormat {
    std::uint32_t internalFormat;
    std::uint32_t format;
    std::uint32_t type;
};

// Keyed by pixel format 1 to 4.
constexpr GLFormat kGLFormats[] = {
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
};

std::int32_t pixelFormatFor(std::int32_t components)
{
    switch (components) {
    case 4:
        return Image::FormatRGBA;
    case 3:
        return Image::FormatRGB;
    case 1:
        return Image::FormatLuminance;
    case 2:
        return Image::FormatLuminanceAlpha;
    default:
        return Image::FormatNone;
    }
}

Image::LoadResult headerOfBytes(ByteBuffer bytes)
{
    Image::LoadResult result;
    std::string reason;
    if (!readImageHeader(bytes.data(), static_cast<std::size_t>(bytes.size()), &result.header, &reason)) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
        return result;
    }
    result.bytes = std::move(bytes);
    result.ok = true;
    return result;
}

// Worker halves: they see only their input and fill a result of their own.
Image::LoadResult readDataUrl(std::string dataUrl)
{
    std::string payload = splitDataURL(dataUrl);
    if (payload.empty())
        return {};
    std::vector<std::uint8_t> decoded = base64Decode(payload);
    ByteBuffer bytes;
    if (!bytes.assign(decoded.data(), decoded.size()))
        return {};
    return headerOfBytes(std::move(bytes));
}

Image::LoadResult readFileHeader(std::string path)
{
    if (!FileUtils::fileExists(path)) {
        nativeLog(LogLevel::Debug, "------>>>>>>>>> %s", path.c_str());
        return {};
    }
    std::string reason;
    ByteBuffer bytes = readImageFile(path, &reason);
    if (bytes.empty()) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
        return {};
    }
    Image::LoadResult result = headerOfBytes(std::move(bytes));
    // Only the header was wanted: the file is read again when pixels are.
    result.bytes.clear();
    if (result.ok)
        result.filePath = std::move(path);
    return result;
}

// A body the network handed over without keeping it in the cache: in memory, read where it
// lies, or in a file of its own. The image keeps it, as nothing else does.
Image::LoadResult readHeldBody(std::shared_ptr<const ResourceBody> body)
{
    Image::LoadResult result;
    if (!body->inMemory()) {
        result = readFileHeader(body->path());
    } else {
        const std::vector<std::uint8_t>& bytes = *body->bytes();
        std::string reason;
        result.ok = readImageHeader(bytes.data(), bytes.size(), &result.header, &reason);
        if (!result.ok)
            nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
    }
    if (result.ok)
        result.held = std::move(body);
    return result;
}

// The form of `path` that may be read: a user:// path's place on disk, an absolute path made
// canonical (links followed) inside the work directory, the preload directory or the bundle,
// or a plain resource name for the packages and the bundle. None for anything else.
std::optional<std::string> readablePath(const std::string& path, ResourceLocator* resources)
{
    std::string candidate = path;
    if (path.rfind("user://", 0) == 0) {
        ResolvedPath resolved = FileSystem::resolvePath(path);
        if (!FileSystem::isWritable(resolved))
            return std::nullopt;
        candidate = resolved.diskPath;
    }
    std::string safe;
    if (!scriptReadablePath(candidate, &safe, resources))
        return std::nullopt;
    return safe;
}

} // namespace

Image::Image(ImageSystem* images)
    : m_images(images)
    , m_imageId(s_lastImageId.fetch_add(1) + 1)
{
}

ObjectRef<Image> Image::create(ImageSystem* images)
{
    ObjectRef<Image> image(new Image(images));
    image->registerId();
    return image;
}

Image::~Image()
{
    clear();
}

void Image::registerId()
{
    if (m_images && !m_registered) {
        m_images->registerImage(static_cast<std::uint32_t>(m_imageId), this);
        m_registered = true;
    }
}

std::uint32_t Image::getGLInternalFormat() const
{
    return m_pixelFormat == FormatNone ? GL_INVALID_VALUE : kGLFormats[m_pixelFormat - 1].internalFormat;
}

std::uint32_t Image::getGLFormat() const
{
    return m_pixelFormat == FormatNone ? GL_INVALID_VALUE : kGLFormats[m_pixelFormat - 1].format;
}

std::uint32_t Image::getGLType() const
{
    return m_pixelFormat == FormatNone ? GL_INVALID_VALUE : kGLFormats[m_pixelFormat - 1].type;
}

void Image::reset()
{
    // The texture shows the content being dropped.
    if (m_drawingTexture) {
        GlStateShadow::deleteTexture(m_drawingTexture);
        m_drawingTexture = 0;
        m_drawingMemory.reset();
    }
    m_drawingPixels = DecodedImage();
    m_drawingPixelsFailed = false;
    m_drawingRefused = false;
    m_encodedData.clear();
    m_held.reset();
    m_filePath.clear();
    m_width = 0;
    m_height = 0;
    m_components = 0;
    m_pixelFormat = FormatNone;
    m_sourceKind = SourceNone;
}

bool Image::setEncodedData(const std::uint8_t* bytes, std::size_t size, std::int32_t width, std::int32_t height,
                           std::int32_t components)
{
    if (components < 1 || components > 4)
        return false;
    ByteBuffer copy;
    if (bytes && size && !copy.assign(bytes, size))
        return false;
    reset();
    m_encodedData = std::move(copy);
    m_width = width;
    m_height = height;
    m_components = components;
    m_pixelFormat = pixelFormatFor(components);
    return true;
}

bool Image::loadFromMemory(const std::uint8_t* bytes, std::size_t size)
{
    ImageHeader header;
    std::string reason;
    if (!readImageHeader(bytes, size, &header, &reason)) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
        return false;
    }
    if (!setEncodedData(bytes, size, header.width, header.height, header.components))
        return false;
    m_sourceKind = SourceMemory;
    return !m_encodedData.empty();
}

bool Image::loadFromFile(const std::string& path)
{
    LoadResult result = readFileHeader(path);
    if (!result.ok || !setEncodedData(nullptr, 0, result.header.width, result.header.height, result.header.components))
        return false;
    m_filePath = result.filePath;
    m_sourceKind = SourceFile;
    return true;
}

void Image::clear()
{
    reset();
    m_loaded = false;
    m_pendingLoad = 0;
    if (m_registered) {
        m_images->unregisterImage(static_cast<std::uint32_t>(m_imageId), this);
        m_registered = false;
    }
}

void Image::beginLoad()
{
    reset();
    m_loaded = false;
    m_pendingLoad = ++m_loadCount;
    // A disposed image may be loaded again and is found by its id again.
    registerId();
}

void Image::post(std::function<LoadResult()> work)
{
    std::uint64_t load = m_pendingLoad;
    auto result = std::make_shared<LoadResult>();
    // The protection keeps the image and its script object while the load is out.
    auto held = std::make_shared<ScriptRef<Image>>(this);
    AsyncTaskSystem::postTask([held, result, load] { held->get()->finishLoad(load, std::move(*result)); },
                              [result, work = std::move(work)] { *result = work(); });
}

void Image::loadByBase64(const std::string& dataUrl)
{
    beginLoad();
    if (isHttpUrl(dataUrl)) {
        nativeLog(LogLevel::Error, "Image: %s is no data URL; remote images are downloaded first",
                  urlForLog(dataUrl).c_str());
        post([] { return LoadResult {}; });
        return;
    }
    post([dataUrl] { return readDataUrl(dataUrl); });
}

void Image::loadByPath(const std::string& path, ResourceLocator* resources)
{
    beginLoad();
    if (isHttpUrl(path)) {
        nativeLog(LogLevel::Error, "Image: %s is no local path; remote images are downloaded first", path.c_str());
        post([] { return LoadResult {}; });
        return;
    }
    auto fileOf = [resources](const std::string& name) { return readablePath(name, resources).value_or(""); };
    auto body = std::make_shared<ResourceBody>(resources ? resources->body(path, false, fileOf)
                                                         : ResourceBody::fromFile(fileOf(path), {}, {}));
    if (body->empty()) {
        nativeLog(LogLevel::Error, "Image: %s is outside the game's files", path.c_str());
        post([] { return LoadResult {}; });
        return;
    }
    // The body (and the cache file it may name) is held until the worker has read it.
    if (body->heldByReaders()) {
        post([body] { return readHeldBody(body); });
        return;
    }
    post([body] { return readFileHeader(body->path()); });
}

void Image::finishLoad(std::uint64_t load, LoadResult result)
{
    // Disposed, or loaded anew since: this answer is for a picture nobody waits for.
    if (load != m_pendingLoad)
        return;
    m_pendingLoad = 0;
    bool ok = result.ok
        && setEncodedData(result.bytes.data(), static_cast<std::size_t>(result.bytes.size()), result.header.width,
                          result.header.height, result.header.components);
    if (ok) {
        m_filePath = std::move(result.filePath);
        m_held = std::move(result.held);
        m_sourceKind = m_filePath.empty() ? SourceMemory : SourceFile;
    }
    fireLoadEvent(ok);
}

void Image::fireLoadEvent(bool success)
{
    if (success)
        m_loaded = true;
    callScriptMethod(this, Variant::Ignore, success ? "onload" : "onerror", 0, nullptr);
}

std::uint64_t Image::drawingBytes() const
{
    return static_cast<std::uint64_t>(std::max(m_width, 0)) * static_cast<std::uint64_t>(std::max(m_height, 0)) * 4;
}

bool Image::drawingFits()
{
    if (GraphicsMemory::available(drawingBytes())) {
        m_drawingRefused = false;
        return true;
    }
    // A game draws its pictures every frame: one line says why this one stays blank.
    if (!m_drawingRefused)
        nativeLog(LogLevel::Error, "Image: %d x %d pixels are over the graphics memory budget; drawn once it has room",
                  m_width, m_height);
    m_drawingRefused = true;
    return false;
}

bool Image::makeRoomToDraw(std::uint64_t flushBytes)
{
    if (m_drawingTexture || m_drawingPixels)
        return true;
    if (m_width <= 0 || m_height <= 0)
        return false;
    // The pixels decode when the canvas flushes, after this call has returned, and the flush
    // may hold memory of its own by then: room is made for both, and once a flush found none,
    // the next draw reclaims whatever the budget says now.
    const std::uint64_t bytes = drawingBytes();
    using Ask = GraphicsMemory::Ask;
    if (m_drawingRefused)
        GraphicsMemory::reclaim(bytes, Ask::EveryFrame);
    else
        GraphicsMemory::makeRoom(bytes + flushBytes, Ask::EveryFrame);
    return false;
}

std::uint32_t Image::drawingTexture()
{
    if (m_drawingTexture)
        return m_drawingTexture;
    if (!drawingFits())
        return 0;
    DecodedImage pixels = decode(GL_UNSIGNED_BYTE, 4, true, false);
    if (!pixels)
        return 0;

    GLuint texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              pixels.pixels.data());
    m_drawingTexture = texture;
    // The texture is as large as the pixels: it keeps their share of the budget.
    m_drawingMemory = std::move(pixels.memory);
    return texture;
}

const DecodedImage* Image::drawingPixels()
{
    if (!m_drawingPixels && !m_drawingPixelsFailed && drawingFits()) {
        m_drawingPixels = decode(GL_UNSIGNED_BYTE, 4, true, false);
        m_drawingPixelsFailed = !m_drawingPixels;
    }
    return m_drawingPixels ? &m_drawingPixels : nullptr;
}

const std::uint8_t* Image::encodedBytes() const
{
    if (m_held && m_held->inMemory())
        return m_held->bytes()->data();
    return m_encodedData.data();
}

std::size_t Image::encodedSize() const
{
    if (m_held && m_held->inMemory())
        return m_held->bytes()->size();
    return static_cast<std::size_t>(m_encodedData.size());
}

bool Image::holdsItsFile() const
{
    return m_held && !m_held->inMemory() && m_sourceKind == SourceFile;
}

DecodedImage Image::decode(std::uint32_t glType, std::int32_t components, bool premultiply, bool flipY) const
{
    if (m_sourceKind == SourceMemory && encodedSize())
        return decodeImage(encodedBytes(), encodedSize(), glType, components, premultiply, flipY);
    if (m_sourceKind == SourceFile && !m_filePath.empty())
        return decodeImageFile(m_filePath, glType, components, premultiply, flipY);
    return {};
}

} // namespace ostrel
