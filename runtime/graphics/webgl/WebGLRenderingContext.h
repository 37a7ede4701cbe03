#pragma once

// The native WebGL 1 context behind a canvas's "webgl" context, and behind the
// native renderer, which makes one without a canvas. A canvas's context draws on
// a child GL context of its own, at the canvas size and in canvas pixels, whose
// colour texture other canvases can copy and the screen presents (the main
// canvas's once per frame it drew, mapped onto the screen by that blit). The
// native renderer's context draws on the screen GL context itself when that is
// free, with viewport and scissor mapped onto the screen. It keeps the bindings
// that need object identity and the unpack flags. Main thread only.

#include "runtime/graphics/gl/ContextAttachment.h"
#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/graphics/webgl/WebGLExtension.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/script/Variant.h"
#include "runtime/web/dom/CanvasContext.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class GLContext;
class Image;
class ImageCache;

// What a WebGL context draws with: the screen GL context, the texture manager, and
// whether every context must draw off screen (mini-game mode).
struct WebGLEnvironment {
    GLContext* screen = nullptr;
    ImageCache* imageCache = nullptr;
    bool offScreenOnly = false;
};

class WebGLRenderingContext final : public CanvasContext, public IViewportSource {
public:
    enum Attribute : std::int32_t { Alpha = 1, Antialias = 2, Depth = 4, Stencil = 8, PreserveDrawingBuffer = 16 };

    // One reference, the creator's. Without a canvas, or for the main canvas, the drawing
    // buffer is set up at once; another canvas's context sets it up at its first makeCurrent.
    static ObjectRef<WebGLRenderingContext> create(HTMLCanvasElement* canvas, std::int32_t attributes,
                                                   const WebGLEnvironment& environment,
                                                   NativeContext* engine = nullptr);
    ~WebGLRenderingContext() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    // CanvasContext
    void resize(std::int32_t width, std::int32_t height) override;
    // Frees what the game dropped when the budget has no room for the new drawing buffer; the
    // size is taken either way (the drawing buffer may stay as it is).
    bool makeRoomForSize(std::int32_t width, std::int32_t height) override;
    std::string toDataURL() override;
    void makeCurrent() override;
    void copyToTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                       std::uint32_t internalFormat) override;
    std::vector<std::uint8_t> readUploadPixels(bool premultiplied, std::int32_t& width, std::int32_t& height) override;
    void copyToSubTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level, std::int32_t xOffset,
                          std::int32_t yOffset) override;
    ObjectRef<BoundObject> getSharedTexture() override;
    // The main canvas's frame: hands the colour texture to the screen when script drew into
    // it since the last present, within a frame or between frames.
    void commit() override;
    std::uint32_t textureId() const override;
    // Without preserveDrawingBuffer the drawing buffer starts the next frame cleared, as a
    // browser's does after it composited the canvas.
    void presented() override;

    // IViewportSource: the rectangles script gave, in canvas pixels.
    GLRect viewportRect() const override;
    GLRect scissorRect() const override;

    std::int32_t webglVersion() const { return 1; }
    // With none: the canvas-less context takes the screen GL context when it is free and
    // allowed; a canvas's context makes a child of it.
    void setupDrawingBuffer(GLContext* context = nullptr);
    // Shows this context on the screen: a canvas's context has the screen present its colour
    // texture; the canvas-less one moves onto a free screen GL context.
    void drawToDrawingBuffer();
    // The screen presents this context's colour texture (it draws on a child GL context).
    bool presentedOnScreen() const;

    Variant getParameter(GLenum pname);
    // A new extension object with one reference, or none (logged) for an unsupported name.
    ObjectRef<WebGLExtension> getExtension(const std::string& name);
    std::vector<std::string> getSupportedExtensions();
    std::int32_t getContextAttributes() const { return m_attributes; }
    bool isContextLost() const { return false; }
    void addCompressedTextureFormat(std::uint32_t format);
    const std::vector<std::uint32_t>& compressedTextureFormats() const { return m_compressedFormats; }
    // Replaces the driver's extension list (tests: the software driver lacks some).
    void setExtensionInfoForTesting(ExtensionInfo info) { m_extensionInfo = std::move(info); }

    // Operations the drawing buffer needs of the WebGL calls.
    ObjectRef<WebGLTexture> createTexture();
    ObjectRef<WebGLBuffer> createBuffer();
    ObjectRef<WebGLFramebuffer> createFramebuffer();
    ObjectRef<WebGLRenderbuffer> createRenderbuffer();
    ObjectRef<WebGLProgram> createProgram();
    ObjectRef<WebGLShader> createShader(GLenum type);
    void bindTexture(GLenum target, WebGLTexture* texture);
    // None binds the drawing buffer's framebuffer; viewport and scissor follow the new target.
    void bindFramebuffer(GLenum target, WebGLFramebuffer* framebuffer);
    void framebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, WebGLTexture* texture,
                              GLint level);
    void texImage2DChecked(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLint border, GLenum format, GLenum type, const void* pixels);
    void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void clear(GLbitfield mask);

    // The WebGL calls. Each makes the context current first; objects of the wrong kind
    // arrive as none.
    void activeTexture(GLenum texture);
    void attachShader(WebGLProgram* program, WebGLShader* shader);
    void detachShader(WebGLProgram* program, WebGLShader* shader);
    void bindAttribLocation(WebGLProgram* program, GLuint index, const std::string& name);
    void bindBuffer(GLenum target, WebGLBuffer* buffer);
    void bindRenderbuffer(GLenum target, WebGLRenderbuffer* renderbuffer);
    void useProgram(WebGLProgram* program);
    void deleteBuffer(WebGLBuffer* buffer);
    void deleteFramebuffer(WebGLFramebuffer* framebuffer);
    void deleteProgram(WebGLProgram* program);
    void deleteRenderbuffer(WebGLRenderbuffer* renderbuffer);
    void deleteShader(WebGLShader* shader);
    void deleteTexture(WebGLTexture* texture);
    bool isBuffer(WebGLBuffer* buffer);
    bool isFramebuffer(WebGLFramebuffer* framebuffer);
    bool isProgram(WebGLProgram* program);
    bool isRenderbuffer(WebGLRenderbuffer* renderbuffer);
    bool isShader(WebGLShader* shader);
    bool isTexture(WebGLTexture* texture);
    void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                                 WebGLRenderbuffer* renderbuffer);
    void framebufferRenderbufferName(GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint name);
    void compileShader(WebGLShader* shader);
    void linkProgram(WebGLProgram* program);
    void validateProgram(WebGLProgram* program);
    void shaderSource(WebGLShader* shader, const std::string& source);
    GLint getAttribLocation(WebGLProgram* program, const std::string& name);
    // The raw GL location, -1 when absent.
    GLint getUniformLocation(WebGLProgram* program, const std::string& name);
    ActiveInfo getActiveAttrib(WebGLProgram* program, GLuint index);
    ActiveInfo getActiveUniform(WebGLProgram* program, GLuint index);
    GLint getProgramParameter(WebGLProgram* program, GLenum pname);
    GLint getShaderParameter(WebGLShader* shader, GLenum pname);
    std::string getProgramInfoLog(WebGLProgram* program);
    std::string getShaderInfoLog(WebGLShader* shader);

    void blendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void blendEquation(GLenum mode);
    void blendEquationSeparate(GLenum rgb, GLenum alpha);
    void blendFunc(GLenum source, GLenum destination);
    void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    void clearDepth(GLfloat depth);
    void clearStencil(GLint stencil);
    void colorMask(bool r, bool g, bool b, bool a);
    void cullFace(GLenum mode);
    void depthFunc(GLenum func);
    void depthMask(bool mask);
    void depthRange(GLfloat nearValue, GLfloat farValue);
    void enable(GLenum cap);
    void disable(GLenum cap);
    void enableVertexAttribArray(GLuint index);
    void disableVertexAttribArray(GLuint index);
    void vertexAttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, GLintptr offset);
    void frontFace(GLenum mode);
    void generateMipmap(GLenum target);
    void hint(GLenum target, GLenum mode);
    void lineWidth(GLfloat width);
    void pixelStorei(GLenum pname, GLint param);
    void polygonOffset(GLfloat factor, GLfloat units);
    void sampleCoverage(GLfloat value, bool invert);
    void stencilFunc(GLenum func, GLint ref, GLuint mask);
    void stencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
    void stencilMask(GLuint mask);
    void stencilMaskSeparate(GLenum face, GLuint mask);
    void stencilOp(GLenum fail, GLenum zfail, GLenum zpass);
    void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    void texParameterf(GLenum target, GLenum pname, GLfloat param);
    void texParameteri(GLenum target, GLenum pname, GLint param);

    void drawArrays(GLenum mode, GLint first, GLsizei count);
    void drawElements(GLenum mode, GLsizei count, GLenum type, GLintptr offset);
    // Script draws are checked as WebGL 1 checks them, since GL reads wherever the arguments
    // point: every enabled attribute must have a buffer holding every vertex drawn, and the
    // indices of an indexed draw must lie in the element buffer (UNSIGNED_BYTE or
    // UNSIGNED_SHORT at an aligned offset). False, refused, when they do not.
    bool drawArraysAllowed(GLint first, GLsizei count);
    bool drawElementsAllowed(GLsizei count, GLenum type, GLintptr offset);
    void copyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                        GLsizei height, GLint border);
    void copyTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLint x, GLint y, GLsizei width,
                           GLsizei height);
    // Bytes into a writable view of the given element kind (kElement*); refused, logged, when
    // the view cannot hold the rectangle.
    void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* bytes,
                    std::size_t byteLength, std::uint8_t elementKind);
    void readPixelsToBuffer(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* bytes,
                            std::size_t byteLength, std::int32_t elementSize);
    // The byte-view forms; bytes may be null (texImage2D then allocates).
    void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const void* bytes, std::size_t byteLength);
    void texSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width, GLsizei height,
                       GLenum format, GLenum type, const void* bytes, std::size_t byteLength);
    void texImage2DImage(GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type,
                         const Image* image);
    void texSubImage2DImage(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format, GLenum type,
                            const Image* image);
    void texImage2DCanvas(GLenum target, GLint level, GLint internalFormat, GLenum format, GLenum type,
                          HTMLCanvasElement* canvas);
    void texSubImage2DCanvas(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLenum format, GLenum type,
                             HTMLCanvasElement* canvas);
    void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                              GLint border, const void* bytes, std::size_t byteLength);
    void compressedTexSubImage2D(GLenum target, GLint level, GLint xOffset, GLint yOffset, GLsizei width,
                                 GLsizei height, GLenum format, const void* bytes, std::size_t byteLength);
    void bufferData(GLenum target, GLsizeiptr size, const void* bytes, GLenum usage);
    void bufferSubData(GLenum target, GLintptr offset, const void* bytes, std::size_t byteLength);
    void renderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
    void renderbufferStorageChecked(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);

    GLenum getError();
    GLenum checkFramebufferStatus(GLenum target);
    bool isEnabled(GLenum cap);
    GLint getBufferParameter(GLenum target, GLenum pname);
    GLint getRenderbufferParameter(GLenum target, GLenum pname);
    GLint getTexParameter(GLenum target, GLenum pname);
    double getVertexAttribOffset(GLuint index, GLenum pname);
    // rangeMin, rangeMax, precision.
    std::array<GLint, 3> getShaderPrecisionFormat(GLenum shaderType, GLenum precisionType);
    void finish();
    void flush();

    void uniformf(GLint location, int components, const GLfloat* values);
    void uniformi(GLint location, int components, const GLint* values);
    // count elements of `components` each; a short array sets only its whole vectors.
    void uniformfv(GLint location, int components, const GLfloat* values, std::size_t count);
    void uniformiv(GLint location, int components, const GLint* values, std::size_t count);
    void uniformMatrixfv(GLint location, int side, bool transpose, const GLfloat* values, std::size_t count);
    void vertexAttribf(GLuint index, int components, const GLfloat* values);
    // No call when the array has fewer than `components` elements.
    void vertexAttribfv(GLuint index, int components, const GLfloat* values, std::size_t count);

    // A picture of a rectangle of the drawing buffer in a new temporary file; its script path.
    std::string toTempFilePathSync(GLint x, GLint y, GLsizei width, GLsizei height, std::int32_t destWidth,
                                   std::int32_t destHeight, bool jpeg, double quality);

    // Logs "WebGL.<call>: Error(<GL error>): <message>" at ERROR.
    static void reportError(const char* call, GLenum error, const char* message);
    // A call this context refuses: logged as reportError does, and the error is what the next
    // getError answers (the first one, until read), as a browser keeps it.
    void refuse(const char* call, GLenum error, const char* message);

    GLContext* drawingBufferContext() const { return m_glContext; }
    bool onScreen() const;
    GLuint drawingBufferFramebuffer() const { return m_drawingBufferFramebuffer; }
    std::int32_t drawingBufferWidth() const { return m_width; }
    std::int32_t drawingBufferHeight() const { return m_height; }
    std::int32_t maxTextureSize() const { return m_maxTextureSize; }
    WebGLTexture* colorTexture() const { return m_colorTexture.get(); }
    bool flipY() const { return m_flipY; }
    bool premultiplyAlpha() const { return m_premultiply; }
    void setFlipY(bool on) { m_flipY = on; }
    void setPremultiplyAlpha(bool on) { m_premultiply = on; }
    WebGLFramebuffer* boundFramebuffer() const { return m_framebuffer.get(); }
    const WebGLEnvironment& environment() const { return m_environment; }

    // The registration with the GL batch; a new one replaces (and unregisters) the old.
    ContextAttachment* batchEntry() const { return m_batchEntry.get(); }
    void setBatchEntry(std::unique_ptr<ContextAttachment> entry) { m_batchEntry = std::move(entry); }

private:
    WebGLRenderingContext(HTMLCanvasElement* canvas, std::int32_t attributes, const WebGLEnvironment& environment,
                          NativeContext* engine);
    // The bytes GL should read for a byte-view upload: the view's own, or a premultiplied and
    // flipped copy in `converted`. Null, logged under `call`, when the view is refused.
    const void* prepareByteUpload(const char* call, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                  const void* bytes, std::size_t byteLength, std::vector<std::uint8_t>& converted);
    // Gives the colour texture storage at the drawing-buffer size and attaches it.
    void allocateColorTexture();
    // The rectangle of this canvas on the screen (screen context) or the whole buffer.
    GLRect readRectangle() const;
    // Pixels of the drawing buffer, top row first, at the drawing-buffer size.
    // texImage2D / texSubImage2D from a canvas under UNPACK_FLIP_Y_WEBGL or without
    // UNPACK_PREMULTIPLY_ALPHA_WEBGL: the canvas's pixels read, turned and uploaded into the
    // texture bound for target; false, having uploaded nothing, when no turn is asked or the
    // source gives no pixels to turn.
    bool uploadTurnedCanvas(HTMLCanvasElement* canvas, GLenum target, GLint level, GLint xOffset, GLint yOffset,
                            bool sub);
    std::vector<std::uint8_t> readCanvasPixels();
    void copyPixels(std::uint32_t texture, std::uint32_t target, bool sub, std::int32_t level, std::int32_t xOffset,
                    std::int32_t yOffset);
    bool drawsOnScreenFramebuffer() const;
    // The size of what pixel reads and copies read: the bound framebuffer's colour attachment
    // or the drawing buffer. When it is not known, the largest surface GL can make, which
    // still keeps every sum inside 32 bits for the driver.
    void readSurfaceSize(std::int64_t& width, std::int64_t& height);
    std::int64_t largestSurface();
    // Counts the bound renderbuffer's new storage against the graphics memory budget; false,
    // after the OUT_OF_MEMORY report, when the budget cannot hold it.
    bool reserveRenderbufferStorage(GLsizei width, GLsizei height, std::uint64_t bytesPerPixel);
    // The size of a level of the bound texture; the largest texture when it is not known.
    void levelSizeOf(GLenum target, GLint level, std::int64_t& width, std::int64_t& height) const;
    void recordLevelSize(GLenum target, GLint level, GLsizei width, GLsizei height);
    void recordRenderbufferSize(GLsizei width, GLsizei height);
    // Moves GL's error, if any, into the one getError answers next; whether there was one.
    bool keepGLError();
    // False, refused with INVALID_VALUE under `call`, when the sub-image leaves the level.
    bool subImageFits(const char* call, GLenum target, GLint level, GLint xOffset, GLint yOffset, std::int64_t width,
                      std::int64_t height);
    // Reads the rectangle of what is bound into bytes the caller sized; outside reads zero.
    void readPixelsInto(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        std::int64_t bytesPerPixel, void* bytes);
    // Whether every enabled attribute's buffer holds `vertices` vertices from `first`.
    bool attributesHold(const char* call, std::int64_t first, std::int64_t vertices);
    // A draw call reached the drawing buffer: the screen shows it at the end of the frame.
    void noteDrawingBufferDrawn();
    // Clears colour, depth and stencil of the drawing buffer whatever state script left set.
    void clearDrawingBuffer();

    WebGLEnvironment m_environment;
    std::optional<ExtensionInfo> m_extensionInfo;
    std::vector<std::uint32_t> m_compressedFormats;
    GLint m_maxViewportDims[2] = {0, 0};
    std::int32_t m_maxTextureSize = 0;
    bool m_premultiply = false;
    GLfloat m_clearDepth = 1.0f;
    GLint m_clearStencil = 0;
    bool m_depthMask = true;
    ObjectRef<WebGLProgram> m_program;
    ObjectRef<WebGLBuffer> m_arrayBuffer;
    ObjectRef<WebGLBuffer> m_elementArrayBuffer;
    ObjectRef<WebGLRenderbuffer> m_renderbuffer;
    ObjectRef<WebGLFramebuffer> m_framebuffer;
    GLContext* m_glContext = nullptr;
    // The child GL context this context made; null while it draws on the screen.
    std::unique_ptr<GLContext> m_ownedGLContext;
    std::int32_t m_attributes;
    GLuint m_drawingBufferFramebuffer = 0;
    bool m_flipY = false;
    std::int32_t m_width = 1;
    std::int32_t m_height = 1;
    ObjectRef<WebGLTexture> m_colorTexture;
    bool m_drawnSincePresent = false;
    std::unique_ptr<ContextAttachment> m_batchEntry;
    // The ARRAY_BUFFER each attribute pointer was set with, for the draw checks.
    std::vector<ObjectRef<WebGLBuffer>> m_attributeBuffers;
    std::int32_t m_maxRenderbufferSize = 0;
    GLenum m_pendingError = GL_NO_ERROR;
};

// The WebGL context of a script value, or null when it is none or of another class.
WebGLRenderingContext* webGLContextOf(JSContextRef ctx, JSValueRef value);
// The number of functions of the script class.
std::size_t webGLScriptFunctionCount();
// Sets the functions of the script class, in table order, on the class's prototype.
void defineWebGLContextFunctions(JSContextRef ctx, JSObjectRef prototype);

} // namespace ostrel
