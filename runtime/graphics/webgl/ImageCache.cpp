/*
 * Uploads images into the bound WebGL texture and, when memory runs low, swaps textures not drawn
 * in the current frame for a 1 x 1 transparent placeholder. Draw calls stamp the bound texture
 * with the frame and queue it again if it was given up or about to be. The queue is worked off
 * from setLowMemory, within a time budget, and a restore decodes the source file again with the
 * settings recorded at upload. Two flags on the texture, markedForEviction and evicted, decide
 * what a queue entry does when its turn comes. The lists hold plain pointers, so a texture must be
 * removed before it is destroyed.
 */
#include "runtime/graphics/webgl/ImageCache.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/webgl/WebGLObjects.h"

#include <algorithm>

namespace ostrel {

ImageCache::ImageCache(GLContext* screen)
    : m_screen(screen)
{
}

ImageCache::~ImageCache()
{
    // Textures script still holds outlive the cache: they must not call back into it.
    for (WebGLTexture* texture : m_textures)
        texture->detachFromCache();
    // The bound texture has a second link back to this cache, apart from the list, and that is cut
    // too.
    if (m_boundTexture)
        m_boundTexture->setBoundIn(nullptr);
}

void ImageCache::addTexture(WebGLTexture* texture)
{
    if (texture)
        m_textures.push_back(texture);
}

void ImageCache::removeTexture(WebGLTexture* texture)
{
    if (auto it = std::find(m_textures.begin(), m_textures.end(), texture); it != m_textures.end())
        m_textures.erase(it);
    // A pointer left in the queue would be followed by processQueue after the texture is gone.
    if (auto it = std::find(m_queue.begin(), m_queue.end(), texture); it != m_queue.end())
        m_queue.erase(it);
    if (texture && m_boundTexture == texture) {
        texture->setBoundIn(nullptr);
        m_boundTexture = nullptr;
    }
}

void ImageCache::setBoundTexture(WebGLTexture* texture)
{
    if (m_boundTexture == texture)
        return;
    // The old texture is told first, so that no two textures believe they are bound in this cache.
    if (m_boundTexture)
        m_boundTexture->setBoundIn(nullptr);
    m_boundTexture = texture;
    if (texture)
        texture->setBoundIn(this);
}

template<typename Work>
void ImageCache::withBoundTexture(GLContext* context, WebGLTexture& texture, Work work)
{
    // GL calls act on the current context, so it has to be switched before the bind; processQueue
    // may run with another one current.
    context->makeCurrent();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture.glName());
    work();
    // Put back what this GL context had bound on its active unit, so the caller's own
    // binding is not skewed by an upload made on its behalf.
    GlStateShadow* shadow = GlStateShadow::current();
    const TextureUnitBinding* unit = shadow ? shadow->unit(shadow->activeUnit) : nullptr;
    GlStateShadow::bindTexture(GL_TEXTURE_2D, unit ? unit->texture2D : 0);
}

void ImageCache::texImage2D(GLContext* context, GLenum target, GLint level, GLenum internalFormat, GLenum type,
                            const Image& image, bool premultiply, bool flipY)
{
    WebGLTexture* texture = m_boundTexture;
    if (!texture)
        return;
    context = contextFor(context);
    if (!context)
        return;
    context->makeCurrent();
    // The level and, while it uploads, the decoded pixels: in a call script made, room for both
    // may be made first (a new level's atlas replacing the old level's).
    ObjectRef<WebGLTexture> keep = ObjectRef<WebGLTexture>::retained(texture);
    const std::uint64_t levelBytes = textureLevelBytes(image.width(), image.height(), internalFormat, type);
    // One byte per component, with at least one component and negative sizes counted as 0: a 100 x
    // 50 image of four components needs 20000 bytes.
    const std::uint64_t decodeBytes = static_cast<std::uint64_t>(std::max(image.width(), 0))
        * static_cast<std::uint64_t>(std::max(image.height(), 0))
        * static_cast<std::uint64_t>(std::max(componentsForGLFormat(internalFormat), 1));
    // Capping the old level's bytes at the new level's keeps the unsigned subtraction from
    // wrapping. A 4 MB level over a 1 MB one asks for 3 MB more plus the decode; over a 6 MB one
    // it asks for the decode alone.
    const std::uint64_t held = std::min(texture->levelBytes(target, level), levelBytes);
    GraphicsMemory::makeRoomInCall(levelBytes - held + decodeBytes);
    // Making room may have changed the binding, and the upload below would then land in another
    // texture. The reference held above keeps the old pointer valid for this comparison.
    if (m_boundTexture != texture)
        return;
    // The reservation comes before the record and the flags change, so a refused upload leaves
    // them describing the level that is still there.
    if (!reserveTextureLevel("texImage2D", texture, target, level, levelBytes))
        return;
    // This record is what a later restore uses to decode the file in the same format, orientation
    // and premultiplication.
    texture->upload = {target, internalFormat, level, type, flipY, premultiply, image.width(), image.height()};
    texture->lastUseFrame = 0;
    texture->markedForEviction = false;
    texture->evicted = false;
    // A new upload replaces whatever waited for the texture in the queue.
    if (texture->queued) {
        texture->queued = false;
        if (auto it = std::find(m_queue.begin(), m_queue.end(), texture); it != m_queue.end())
            m_queue.erase(it);
    }

    std::int32_t components = componentsForGLFormat(internalFormat);
    // A file that goes with its image cannot bring an evicted texture back: such a texture
    // stays, as one of a picture in memory does.
    bool fromFile = image.sourceKind() == Image::SourceFile && !image.holdsItsFile();
    texture->setSourcePath(fromFile ? image.filePath() : std::string());
    DecodedImage pixels = image.decode(type, components, premultiply, flipY);
    // When decoding gives nothing, GL receives a null pointer and allocates the level with
    // undefined contents.
    uploadTexImage2D(context, target, level, internalFormat, image.width(), image.height(), 0, internalFormat, type,
                     pixels ? pixels.pixels.data() : nullptr);
    if (fromFile && GlStateShadow::getError() == GL_OUT_OF_MEMORY) {
        uploadPlaceholder(*texture);
        // Evicted, unmarked and stamped as in use is the state of a texture waiting for a restore:
        // the next draw queues it, as does a low-memory pass in the same frame.
        texture->lastUseFrame = m_frameStamp;
        texture->markedForEviction = false;
        texture->evicted = true;
    }
}

void ImageCache::uploadTexImage2D(GLContext* context, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    context = contextFor(context);
    if (!context)
        return;
    context->makeCurrent();
    std::int32_t maximum = context->maxTextureSize();
    // An oversized image is only reported here; the call still goes on to GL.
    if (width > maximum || height > maximum)
        nativeLog(LogLevel::Warning, "The size of textrue(%d,%d) exceeds the limitted size(%d) of this device.", width,
                  height, maximum);
    GlStateShadow* shadow = GlStateShadow::current();
    // Without a state record, GL's initial alignment of 4 is assumed.
    GLint alignment = shadow ? shadow->unpackAlignment : 4;
    // An RGB row of three one-byte pixels is 9 bytes long, but at alignment 4 GL would step 12
    // from row to row. Such formats take the path below unless the alignment is already 1.
    if (format == GL_RGBA || alignment == 1) {
        GlStateShadow::texImage2D(target, level, static_cast<GLint>(internalFormat), width, height, border, format,
                                  type, pixels);
        return;
    }
    // Decoded rows are packed tight; at a wider alignment GL would read past each row.
    GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::texImage2D(target, level, static_cast<GLint>(internalFormat), width, height, border, format, type,
                              pixels);
    // The alignment is GL state shared with script's own uploads, so it is put back.
    GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Records that the bound texture is in use. Clearing the mark calls off an eviction still waiting
// in the queue, or turns the entry of an evicted texture into a restore. The current draw still
// samples whatever the texture holds now, since the restore waits for processQueue.
void ImageCache::markDrawn()
{
    WebGLTexture* texture = m_boundTexture;
    if (!texture)
        return;
    if (texture->markedForEviction || texture->evicted) {
        texture->markedForEviction = false;
        enqueue(texture);
    }
    texture->lastUseFrame = m_frameStamp;
}

void ImageCache::drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    markDrawn();
    GlStateShadow::drawElements(mode, count, type, offset);
}

void ImageCache::drawArrays(GLenum mode, GLint first, GLsizei count)
{
    markDrawn();
    GlStateShadow::drawArrays(mode, first, count);
}

// One entry per texture is enough, because processQueue reads the flags when the entry comes up,
// not when it was added.
void ImageCache::enqueue(WebGLTexture* texture)
{
    if (texture->queued)
        return;
    texture->queued = true;
    m_queue.push_back(texture);
}

void ImageCache::setLowMemory(bool low)
{
    // Only the change to low memory scans all textures. Later calls with the same value, and the
    // change back, just continue with what is still queued, so this has to be called regularly for
    // restores to happen.
    if (low != m_lowMemory) {
        m_lowMemory = low;
        if (low) {
            queueEvictionsAndRestores();
            processQueue();
            return;
        }
    }
    // Textures drawn after they were given up come back in the next frame, within the budget.
    if (!m_queue.empty())
        processQueue();
}

void ImageCache::queueEvictionsAndRestores()
{
    for (WebGLTexture* texture : m_textures) {
        if (!texture->hasSource())
            continue;
        bool inUse = texture->lastUseFrame == m_frameStamp;
        // The mark keeps a texture from being queued for eviction again on each scan; it is
        // cleared when the texture is drawn or uploaded anew.
        if (!texture->markedForEviction && !inUse) {
            texture->markedForEviction = true;
            enqueue(texture);
        } else if (texture->evicted && inUse) {
            enqueue(texture);
        }
    }
}

// Replaces level 0 of the texture bound to GL_TEXTURE_2D, so the caller must have bound this
// texture: texImage2D works on the bound one, and processQueue goes through withBoundTexture. The
// format and type of the last upload are kept, or RGBA bytes when none is recorded.
void ImageCache::uploadPlaceholder(WebGLTexture& texture)
{
    static const std::uint8_t kTransparent[4] = {0, 0, 0, 0};
    GLenum format = texture.upload.internalFormat ? texture.upload.internalFormat : GL_RGBA;
    GLenum type = texture.upload.type ? texture.upload.type : GL_UNSIGNED_BYTE;
    texture.reserveLevel(GL_TEXTURE_2D, 0, textureLevelBytes(1, 1, format, type));
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), 1, 1, 0, format, type, kTransparent);
}

void ImageCache::processQueue()
{
    // Without a screen context nothing can be uploaded, so the entries stay queued.
    if (m_queue.empty() || !m_screen)
        return;
    Clock::time_point start = Clock::now();
    while (!m_queue.empty()) {
        WebGLTexture* texture = m_queue.front();
        m_queue.pop_front();
        texture->queued = false;
        // Marked but not evicted means evict; evicted but not marked means restore. Any other pair
        // is dropped: a texture drawn between its marking and its turn, for example, has neither
        // flag set and keeps its pixels.
        bool evict = texture->markedForEviction && !texture->evicted;
        bool restore = texture->evicted && !texture->markedForEviction;
        if (!evict && !restore)
            continue;
        if (evict) {
            withBoundTexture(m_screen, *texture, [&] { uploadPlaceholder(*texture); });
            // The mark stays set beside this flag, so the texture is not restored until a draw
            // clears it.
            texture->evicted = true;
        } else {
            const TextureUploadRecord& record = texture->upload;
            // The room is reserved before the file is decoded, so a texture that does not fit
            // costs no decoding.
            if (!texture->reserveLevel(GL_TEXTURE_2D, record.level,
                                       textureLevelBytes(record.width, record.height, record.internalFormat,
                                                         record.type))) {
                // The budget is spent: the texture stays a placeholder and is tried again when drawn.
                nativeLog(LogLevel::Warning, "restore over the graphics memory budget %s",
                          texture->sourcePath().c_str());
                // The continue below skips the check at the end of the loop, so the time is
                // checked here too.
                if (Clock::now() - start > kPassBudget)
                    break;
                continue;
            }
            DecodedImage pixels = decodeImageFile(texture->sourcePath(), record.type,
                                                  componentsForGLFormat(record.internalFormat), record.premultiply,
                                                  record.flipY);
            if (!pixels) {
                // Nothing to put back: the texture stays a placeholder and is tried again when drawn.
                nativeLog(LogLevel::Warning, "restore failed, cannot decode %s", texture->sourcePath().c_str());
            } else {
                withBoundTexture(m_screen, *texture, [&] {
                    uploadTexImage2D(m_screen, GL_TEXTURE_2D, record.level, record.internalFormat, pixels.width,
                                     pixels.height, 0, record.internalFormat, record.type, pixels.pixels.data());
                    if (GlStateShadow::getError() == GL_OUT_OF_MEMORY) {
                        nativeLog(LogLevel::Warning, "restore  still out of memory %s", texture->sourcePath().c_str());
                        // The evicted flag is still set from before, so the next draw queues
                        // another attempt.
                        uploadPlaceholder(*texture);
                        texture->markedForEviction = false;
                    } else {
                        texture->evicted = false;
                    }
                });
            }
        }
        // The time is checked after the work, so a pass that finds a texture to evict or restore
        // handles at least one, however slow. The rest stay queued for the next call of
        // setLowMemory.
        if (Clock::now() - start > kPassBudget)
            break;
    }
}

} // namespace ostrel
