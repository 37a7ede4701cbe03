#pragma once

// The native object of the script class Image: what is needed to decode one
// picture later (its size, its channel count, and either its file or its
// encoded bytes), found by number through the native context's ImageSystem.
// A load reads only the header (on a worker) and keeps the bytes or the file;
// pixels are made when a texture or a 2D context asks for them.
//
// A load starts afresh: the image is emptied, the worker fills a result of its
// own, and the main thread applies it only when the image still waits for
// that load, so dispose or a newer load drops an older answer. Main thread,
// except the worker halves of the loads, which touch nothing of the image.

#include "runtime/core/ByteBuffer.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class ImageSystem;
class ResourceBody;
class ResourceLocator;

class Image final : public BoundObject {
public:
    enum SourceKind : std::int32_t { SourceNone = 0, SourceFile = 1, SourceMemory = 2 };
    enum PixelFormat : std::int32_t {
        FormatNone = 0,
        FormatRGBA = 1,
        FormatRGB = 2,
        FormatLuminance = 3,
        FormatLuminanceAlpha = 4
    };

    // Registered in `images` (which must outlive it) under a new id; none without a registry.
    static ObjectRef<Image> create(ImageSystem* images);
    ~Image() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    std::int32_t imageId() const { return m_imageId; }
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    std::int32_t components() const { return m_components; }
    std::int32_t pixelFormat() const { return m_pixelFormat; }
    const ByteBuffer& encodedData() const { return m_encodedData; }
    // The encoded picture, wherever it is kept: its own bytes, or an answer no cache keeps that
    // the image shares with the network's bound (null for a file image).
    const std::uint8_t* encodedBytes() const;
    std::size_t encodedSize() const;
    // The file is an answer no cache keeps, there only while the image holds it: nothing may
    // come back to it after the image has gone.
    bool holdsItsFile() const;
    const std::string& filePath() const { return m_filePath; }
    std::int32_t sourceKind() const { return m_sourceKind; }
    bool loaded() const { return m_loaded; }
    // True from the start of a load until its answer is applied or dropped.
    bool loading() const { return m_pendingLoad != 0; }

    // GL_INVALID_VALUE while nothing is loaded.
    std::uint32_t getGLInternalFormat() const;
    std::uint32_t getGLFormat() const;
    std::uint32_t getGLType() const;

    // Synchronous loads: the header of the bytes (kept) or of the file (its path kept).
    bool loadFromMemory(const std::uint8_t* bytes, std::size_t size);
    bool loadFromFile(const std::string& path);
    // Replaces what the image holds; false, changing nothing, for more than 4 components.
    bool setEncodedData(const std::uint8_t* bytes, std::size_t size, std::int32_t width, std::int32_t height,
                        std::int32_t components);
    // Empties the image and takes it out of the registry; a load in flight is dropped.
    void clear();

    // Asynchronous loads answered by the script methods onload or onerror in a later frame.
    void loadByBase64(const std::string& dataUrl);
    // Only paths inside the game's roots are read (`resources` adds its preload directory).
    void loadByPath(const std::string& path, ResourceLocator* resources);

    // The pixels, decoded now; empty when nothing is loaded or decoding fails.
    DecodedImage decode(std::uint32_t glType, std::int32_t components, bool premultiply, bool flipY) const;
    // The premultiplied RGBA pixels as a linear, edge-clamped GL texture for 2D drawing:
    // made from one decode on first use and kept until the image's content changes, it is
    // emptied or destroyed. 0 when nothing decodes. A GL context of the shared group must be
    // current.
    std::uint32_t drawingTexture();
    // The same pixels in memory, for 2D frames painted without GL: decoded on first use and
    // kept, against the graphics memory budget, as long as the texture is. Null when nothing
    // decodes or the budget cannot hold them.
    const DecodedImage* drawingPixels();
    // Before a draw script asked for, onto a canvas whose flush may hold `flushBytes` besides:
    // when the pixels are not decoded yet and the budget has no room for both, or a flush
    // already found none, frees what the collector finds first (GraphicsMemory::makeRoom). True
    // when the pixels are decoded already, so that draws need ask no more.
    bool makeRoomToDraw(std::uint64_t flushBytes);

    // What a load found, made off the main thread.
    struct LoadResult {
        bool ok = false;
        ImageHeader header;
        ByteBuffer bytes;
        std::string filePath;
        // The body of an answer no cache keeps: the image holds it, and reads it again to decode.
        std::shared_ptr<const ResourceBody> held;
    };

private:
    explicit Image(ImageSystem* images);

    void reset();
    void beginLoad();
    // Runs `work` on a worker; the answer comes back on the main thread.
    void post(std::function<LoadResult()> work);
    void finishLoad(std::uint64_t load, LoadResult result);
    void fireLoadEvent(bool success);
    void registerId();
    // The premultiplied RGBA bytes drawing decodes.
    std::uint64_t drawingBytes() const;
    // False, quietly after the first refusal, while the budget has no room for drawingBytes.
    bool drawingFits();

    ImageSystem* m_images;
    std::int32_t m_imageId;
    std::uint32_t m_drawingTexture = 0;
    GraphicsMemoryLease m_drawingMemory;
    DecodedImage m_drawingPixels;
    // A decode for drawingPixels failed: GL draws this content, with no decode every frame.
    bool m_drawingPixelsFailed = false;
    // The budget had no room for the drawing pixels: said once, then tried quietly on each
    // draw until it has.
    bool m_drawingRefused = false;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_components = 0;
    std::int32_t m_pixelFormat = FormatNone;
    ByteBuffer m_encodedData;
    std::shared_ptr<const ResourceBody> m_held;
    std::string m_filePath;
    std::int32_t m_sourceKind = SourceNone;
    bool m_loaded = false;
    bool m_registered = false;
    // Numbers the loads; the one whose answer is awaited, 0 for none.
    std::uint64_t m_loadCount = 0;
    std::uint64_t m_pendingLoad = 0;
};

// The script class on ostrel_native (the "Canvas2D" installer puts it there).
void installImageClass(JSContextRef ctx, JSObjectRef ostrelNative);

} // namespace ostrel
