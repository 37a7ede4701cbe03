#pragma once

// The GL objects a WebGL context hands to script: buffers, framebuffers,
// renderbuffers, shaders, programs and textures. Each holds one GL name (0 once
// deleted) and lives while script or a binding slot holds a reference; the GL
// object goes at deletion through the context or with the last reference.
// Main thread only.

#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ObjectRef.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class ImageCache;
class NativeContext;

class WebGLBuffer final : public BoundObject {
public:
    // Makes one GL buffer name.
    explicit WebGLBuffer(NativeContext* engine);
    ~WebGLBuffer() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const { return m_name; }
    // Deletes the GL buffer (the state record forgets its bindings); the object stays.
    void deleteObject();

    // What the draw checks know of the data: its size, and for an element buffer a copy of
    // its indices (GLES2 cannot read a buffer back). Null bytes give zeros.
    std::int64_t byteSize() const { return m_size; }
    bool hasIndices() const { return m_keepsIndices; }
    void setData(std::int64_t size, const void* bytes, bool keepIndices);
    // False, nothing changed, when the range lies outside the data.
    bool setSubData(std::int64_t offset, const void* bytes, std::int64_t length);
    // The largest of `count` indices of `type` (UNSIGNED_BYTE or UNSIGNED_SHORT) from byte
    // `offset`, which the caller checked lie inside the data; remembered per range until
    // the data changes, as a game draws the same ranges every frame.
    std::uint32_t maxIndex(GLenum type, std::int64_t offset, std::int64_t count);
    // The data's bytes, counted against the graphics memory budget until the data changes
    // or the buffer is deleted.
    GraphicsMemoryLease& memory() { return m_memory; }

private:
    struct IndexRange {
        GLenum type;
        std::int64_t offset;
        std::int64_t count;
        std::uint32_t maxIndex;
    };

    NativeContext* m_engine;
    GLuint m_name;
    std::int64_t m_size = 0;
    bool m_keepsIndices = false;
    std::vector<std::uint8_t> m_indices;
    std::vector<IndexRange> m_maxIndexCache;
    GraphicsMemoryLease m_memory;
};

class WebGLRenderbuffer;
class WebGLTexture;

class WebGLFramebuffer final : public BoundObject {
public:
    explicit WebGLFramebuffer(NativeContext* engine);
    ~WebGLFramebuffer() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const { return m_name; }
    void deleteObject();

    // The colour attachment, which pixel reads and copies read from; the last one set wins.
    void attachColorTexture(WebGLTexture* texture, GLenum target, GLint level);
    void attachColorRenderbuffer(WebGLRenderbuffer* renderbuffer);
    // False when the size of what is attached is not known.
    bool colorSize(std::int32_t& width, std::int32_t& height) const;

private:
    NativeContext* m_engine;
    GLuint m_name;
    ObjectRef<WebGLTexture> m_colorTexture;
    GLenum m_colorTarget = 0;
    GLint m_colorLevel = 0;
    ObjectRef<WebGLRenderbuffer> m_colorRenderbuffer;
};

class WebGLRenderbuffer final : public BoundObject {
public:
    explicit WebGLRenderbuffer(NativeContext* engine);
    ~WebGLRenderbuffer() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const { return m_name; }
    void deleteObject();

    // The storage size renderbufferStorage gave; -1 before.
    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    void setStorageSize(std::int32_t width, std::int32_t height)
    {
        m_width = width;
        m_height = height;
    }
    // The storage's bytes, counted against the graphics memory budget until the storage
    // changes or the renderbuffer is deleted.
    GraphicsMemoryLease& memory() { return m_memory; }

private:
    NativeContext* m_engine;
    GLuint m_name;
    std::int32_t m_width = -1;
    std::int32_t m_height = -1;
    GraphicsMemoryLease m_memory;
};

class WebGLShader final : public BoundObject {
public:
    // type: GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
    WebGLShader(NativeContext* engine, GLenum type);
    ~WebGLShader() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const { return m_name; }
    GLenum shaderType() const { return m_type; }
    void deleteObject();

private:
    NativeContext* m_engine;
    GLuint m_name;
    GLenum m_type;
};

class WebGLProgram final : public BoundObject {
public:
    explicit WebGLProgram(NativeContext* engine);
    ~WebGLProgram() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const { return m_name; }
    void deleteObject();

    // The attached shaders are held by counted references, so a shader script dropped
    // while attached is still there to detach.
    WebGLShader* vertexShader() const { return m_vertexShader.get(); }
    WebGLShader* fragmentShader() const { return m_fragmentShader.get(); }
    void setAttachedShader(WebGLShader* shader);
    void clearAttachedShader(WebGLShader* shader);

private:
    NativeContext* m_engine;
    GLuint m_name;
    ObjectRef<WebGLShader> m_vertexShader;
    ObjectRef<WebGLShader> m_fragmentShader;
};

// What the image cache recorded of the last image upload into a texture, and
// its eviction state.
struct TextureUploadRecord {
    GLenum target = 0;
    GLenum internalFormat = 0;
    GLint level = 0;
    GLenum type = 0;
    bool flipY = false;
    bool premultiply = false;
    std::int32_t width = -1;
    std::int32_t height = -1;
};

class WebGLTexture final : public GLTextureObject {
public:
    // Makes one GL texture name and joins the image cache when one is given.
    WebGLTexture(NativeContext* engine, ImageCache* cache);
    // Wraps an existing GL texture name; such a texture is not in the image cache.
    WebGLTexture(NativeContext* engine, GLuint existingName);
    ~WebGLTexture() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    GLuint glName() const override { return m_name; }
    // Deletes the GL texture and leaves the image cache; the object stays.
    void deleteObject();

    TextureUploadRecord upload;
    std::uint32_t lastUseFrame = 0;
    bool queued = false;
    bool markedForEviction = false;
    bool evicted = false;

    bool hasSource() const { return m_hasSource; }
    const std::string& sourcePath() const { return m_sourcePath; }
    void setSourcePath(std::string path);

    bool smoothing() const { return m_smoothing; }
    void setSmoothing(bool smoothing) { m_smoothing = smoothing; }
    WebGLTexture* alphaMask() const { return m_alphaMask.get(); }
    // Takes a reference on the new mask and releases the previous one.
    void setAlphaMask(WebGLTexture* mask);

    // The cache forgets a texture as it goes; a cache that goes first tells its textures.
    void detachFromCache() { m_cache = nullptr; }
    // The cache whose bound texture this is (set and cleared by that cache); the texture's
    // end unbinds it there, also for a texture in none of its lists.
    void setBoundIn(ImageCache* cache) { m_boundIn = cache; }

    // The sizes of the levels defined through the WebGL calls, by face target and level: what
    // sub-images and copies into the texture are checked against. Forgetting a face leaves
    // its levels unknown.
    void setLevelSize(GLenum target, GLint level, std::int32_t width, std::int32_t height);
    void forgetLevelSizes(GLenum target);
    bool levelSize(GLenum target, GLint level, std::int32_t& width, std::int32_t& height) const;
    // Counts the level (of the face `target`) at `bytes` against the graphics memory budget,
    // replacing what it counted before; false, changing nothing, when the budget cannot hold it.
    bool reserveLevel(GLenum target, GLint level, std::uint64_t bytes);
    std::uint64_t reservedBytes() const { return m_memory.bytes(); }
    // What the level is counted at now (0 for none).
    std::uint64_t levelBytes(GLenum target, GLint level) const;

private:
    struct LevelSize {
        GLenum target;
        GLint level;
        std::int32_t width;
        std::int32_t height;
    };

    std::vector<LevelSize> m_levelSizes;
    NativeContext* m_engine;
    ImageCache* m_cache;
    ImageCache* m_boundIn = nullptr;
    GLuint m_name;
    bool m_hasSource = false;
    std::string m_sourcePath;
    bool m_smoothing = true;
    ObjectRef<WebGLTexture> m_alphaMask;
    std::map<std::pair<GLenum, GLint>, std::uint64_t> m_levels;
    GraphicsMemoryLease m_memory;
};

// Bytes of a texture level of width x height in format and type (sides below 0 count as 0).
std::uint64_t textureLevelBytes(std::int64_t width, std::int64_t height, GLenum format, GLenum type);
// Counts the level of `texture` (none: nothing to count) against the graphics memory budget;
// inside a call script made (GraphicsMemory::ScriptCall), a refusal first frees what the game
// dropped and asks again; when the budget still cannot hold it, logs "WebGL.<call>: Error(GL_OUT_OF_MEMORY)", leaves
// OUT_OF_MEMORY for getError and answers false: the caller then makes no GL call.
bool reserveTextureLevel(const char* call, WebGLTexture* texture, GLenum target, GLint level, std::uint64_t bytes);
// The same for the data of a buffer or the storage of a renderbuffer: `lease` holds `bytes`
// in all, or, over the budget, keeps what it held and the call is refused with OUT_OF_MEMORY.
bool reserveObjectMemory(const char* call, GraphicsMemoryLease& lease, std::uint64_t bytes);
// The WebGL texture the current GL state record holds for target on its active unit, if any.
WebGLTexture* boundWebGLTexture(GLenum target);

// The WebGL object of a script value, or null when it is none or of another class.
WebGLBuffer* webGLBufferOf(JSContextRef ctx, JSValueRef value);
WebGLFramebuffer* webGLFramebufferOf(JSContextRef ctx, JSValueRef value);
WebGLRenderbuffer* webGLRenderbufferOf(JSContextRef ctx, JSValueRef value);
WebGLShader* webGLShaderOf(JSContextRef ctx, JSValueRef value);
WebGLProgram* webGLProgramOf(JSContextRef ctx, JSValueRef value);
WebGLTexture* webGLTextureOf(JSContextRef ctx, JSValueRef value);

// The class of WebGLObject, the parent of the object classes.
JSClassRef webGLObjectClass();

} // namespace ostrel
