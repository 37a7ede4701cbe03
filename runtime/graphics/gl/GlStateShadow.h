#pragma once

// The record of the GL state the runtime has set on one GL context, and the thin
// wrappers through which every GL state change passes: each wrapper issues its GL
// call, always, and then writes what it set into the current record. Code reads
// state back from here instead of stalling GL with glGet*, and a switch between
// contexts that share one GL context replays only what differs.
//
// Exactly one record is current at a time. Main thread only.

#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/graphics/gl/GLStats.h"
#include "runtime/script/BoundObject.h"

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class GLContext;

// A texture object script can hold (the WebGL texture derives from it). The record
// keeps one reference on each object bound through the WebGL path.
class GLTextureObject : public BoundObject {
public:
    // 0 once deleted.
    virtual GLuint glName() const = 0;
};

struct VertexAttribState {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    GLsizei stride = 0;
    const void* pointer = nullptr;
    // The ARRAY_BUFFER bound when the pointer was set; 0 for client memory or a deleted buffer.
    GLuint buffer = 0;
};

struct TextureUnitBinding {
    GLuint texture2D = 0;
    GLuint textureCubeMap = 0;
    GLuint texture3D = 0;
    GLuint texture2DArray = 0;
    GLTextureObject* object2D = nullptr;
    GLTextureObject* objectCubeMap = nullptr;
    GLTextureObject* object3D = nullptr;
    GLTextureObject* object2DArray = nullptr;
};

// What getActiveAttrib and getActiveUniform answer.
struct ActiveInfo {
    std::string name;
    GLenum type = 0;
    GLint size = 0;
};

class GlStateShadow final : public IGlStateShadow {
public:
    // The capabilities the record tracks, in the order a switch compares them.
    enum Enable {
        Blend,
        CullFace,
        DepthTest,
        Dither,
        PolygonOffsetFill,
        SampleAlphaToCoverage,
        SampleCoverage,
        ScissorTest,
        StencilTest,
        EnableCount
    };
    static constexpr GLenum kEnableCaps[EnableCount] = {
        GL_BLEND,           GL_CULL_FACE,           GL_DEPTH_TEST,
        GL_DITHER,          GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
        GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST,        GL_STENCIL_TEST,
    };
    static constexpr GLenum kTexture3D = 0x806F;
    static constexpr GLenum kTexture2DArray = 0x8C1A;

    enum Face { Front, Back, FaceCount };

    // GL's defaults; reads the number of texture units, so the GL context must be current.
    GlStateShadow();
    ~GlStateShadow() override;
    GlStateShadow(const GlStateShadow&) = delete;
    GlStateShadow& operator=(const GlStateShadow&) = delete;

    // Null when none.
    static GlStateShadow* current() { return s_current; }
    // Nothing when shadow is current already; with apply, first issues what differs
    // from the previous current record (from a default record when there is none).
    static void makeCurrent(GlStateShadow* shadow, bool apply);
    static void applyDifferences(const GlStateShadow& next, const GlStateShadow& previous);

    // IGlStateShadow
    void makeCurrent(bool apply) override { makeCurrent(this, apply); }
    void initVertexAttribs() override;
    GLuint boundFramebuffer() const override { return framebuffer; }
    void finishBeforeSwitch() override { glFinish(); }
    void setStats(GLStats* stats) override { m_stats = stats; }
    void setScreenFramebuffer(GLuint framebuffer) override
    {
        m_screenFramebuffer = framebuffer;
        m_hasScreen = true;
    }

    // Draw calls counted since the last present on the current record's tree; 0 with no current record.
    static std::int32_t drawCallCount();
    // GLStats::texturesMade of the current context's root; 0 without one.
    static std::uint64_t texturesMadeCount();
    // Counts texels written into a texture from memory.
    static void noteUpload(std::uint64_t texels);
    // For draws issued straight to GL (the WebGL drawArrays).
    static void countDrawCall();

    // Wrappers: the GL call, then the record.
    static void activeTexture(GLenum unit);
    static void bindTexture(GLenum target, GLuint name);
    static void bindBuffer(GLenum target, GLuint name);
    static void bindFramebuffer(GLenum target, GLuint name);
    static void bindRenderbuffer(GLenum target, GLuint name);
    static void useProgram(GLuint program);
    static void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    static void scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    static void clearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    static void colorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
    static void enable(GLenum cap);
    static void disable(GLenum cap);
    static void cullFace(GLenum mode);
    static void frontFace(GLenum mode);
    static void blendFunc(GLenum source, GLenum destination);
    static void blendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
    static void stencilFunc(GLenum func, GLint ref, GLuint mask);
    static void stencilMask(GLuint mask);
    static void stencilMaskSeparate(GLenum face, GLuint mask);
    static void stencilOp(GLenum fail, GLenum zfail, GLenum zpass);
    static void stencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    static void pixelStorei(GLenum pname, GLint value);
    static void vertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer);
    static void enableVertexAttribArray(GLuint index);
    static void disableVertexAttribArray(GLuint index);
    static void drawArrays(GLenum mode, GLint first, GLsizei count);
    static void drawElements(GLenum mode, GLsizei count, GLenum type, const void* offset);
    static void deleteBuffer(GLuint name);
    static GLuint genBuffer();
    static GLuint genFramebuffer();
    static GLuint genRenderbuffer();
    static GLuint genTexture();
    static void deleteFramebuffer(GLuint name);
    static void deleteRenderbuffer(GLuint name);
    static void deleteTexture(GLuint name);
    static void readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data);
    static bool getActiveAttrib(GLuint program, GLuint index, ActiveInfo& out);
    static bool getActiveUniform(GLuint program, GLuint index, ActiveInfo& out);
    static std::string getProgramInfoLog(GLuint program);
    static std::string getShaderInfoLog(GLuint shader);

    // Plain forwarders, so a reader finds every GL call of the runtime in one place.
    static void bindAttribLocation(GLuint program, GLuint index, const char* name)
    {
        glBindAttribLocation(program, index, name);
    }
    static void attachShader(GLuint program, GLuint shader) { glAttachShader(program, shader); }
    static void compileShader(GLuint shader) { glCompileShader(shader); }
    static GLuint createProgram() { return glCreateProgram(); }
    static GLuint createShader(GLenum type) { return glCreateShader(type); }
    static void deleteProgram(GLuint program) { glDeleteProgram(program); }
    static void deleteShader(GLuint shader) { glDeleteShader(shader); }
    static void linkProgram(GLuint program) { glLinkProgram(program); }
    static void shaderSource(GLuint shader, const char* source) { glShaderSource(shader, 1, &source, nullptr); }
    static void getProgramiv(GLuint program, GLenum pname, GLint* value) { glGetProgramiv(program, pname, value); }
    static void getShaderiv(GLuint shader, GLenum pname, GLint* value) { glGetShaderiv(shader, pname, value); }
    static GLint getUniformLocation(GLuint program, const char* name) { return glGetUniformLocation(program, name); }
    static void getIntegerv(GLenum pname, GLint* value) { glGetIntegerv(pname, value); }
    static const GLubyte* getString(GLenum name) { return glGetString(name); }
    // The error the runtime raised itself for the current record, if any, else GL's own.
    static GLenum getError();
    // A refusal made before any GL call (an upload over the graphics memory budget): getError
    // answers it next, as GL keeps only the first error until it is read.
    static void recordError(GLenum error);
    static void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
    {
        glBufferData(target, size, data, usage);
    }
    // Counted as drawing: a frame that cleared a buffer may have changed the screen.
    static void clear(GLbitfield mask);
    static void copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                  GLsizei width, GLsizei height)
    {
        glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    }
    static void framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint renderbuffer)
    {
        glFramebufferRenderbuffer(target, attachment, rbTarget, renderbuffer);
    }
    static void framebufferTexture2D(GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level)
    {
        glFramebufferTexture2D(target, attachment, texTarget, texture, level);
    }
    static void renderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height)
    {
        glRenderbufferStorage(target, format, width, height);
    }
    static void generateMipmap(GLenum target) { glGenerateMipmap(target); }
    static void texParameteri(GLenum target, GLenum pname, GLint value) { glTexParameteri(target, pname, value); }
    static void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                           GLint border, GLenum format, GLenum type, const void* pixels)
    {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    }
    static void texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                              GLenum format, GLenum type, const void* pixels)
    {
        glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
        noteUpload(std::uint64_t(width > 0 ? width : 0) * std::uint64_t(height > 0 ? height : 0));
    }
    // GLStats::texelsUploaded of the current context's root; 0 without one.
    static std::uint64_t texelsUploadedCount();
    static void uniform1i(GLint location, GLint value) { glUniform1i(location, value); }
    static void vertexAttrib1f(GLuint index, GLfloat value) { glVertexAttrib1f(index, value); }
    static void uniform2fv(GLint location, GLsizei count, const GLfloat* value)
    {
        glUniform2fv(location, count, value);
    }
    static void uniform4fv(GLint location, GLsizei count, const GLfloat* value)
    {
        glUniform4fv(location, count, value);
    }
    static void flush() { glFlush(); }
    static void finish() { glFinish(); }

    // Recording only, for code that made the GL call itself.
    static void recordEnable(GLenum cap, bool on);
    static void recordStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask);
    static void recordStencilOpSeparate(GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
    static void recordTextureName(GLenum target, GLuint name);
    // Holds texture (one reference) for the active unit and records its name; null clears.
    static void recordTextureObject(GLenum target, GLTextureObject* texture);
    // Drops every hold on texture in the current record; the names stay.
    static void releaseTextureObject(GLTextureObject* texture);
    // Whether the active unit holds texture on target, as object and as name (null: no object and
    // name 0). A name recorded since by other code, or an unrecorded unit, answers false.
    static bool holdsTexture(GLenum target, const GLTextureObject* texture);
    // unit as TEXTUREi or as an index; a cube-map face reads as the cube map. 0 when unknown.
    static GLuint boundTextureName(GLenum unit, GLenum target);

    // The record. Public so that the drawing code reads it without a query.
    std::uint32_t unitsInUse = 1;
    std::uint32_t activeUnit = 0;
    GLuint arrayBuffer = 0;
    GLuint elementArrayBuffer = 0;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    GLuint program = 0;
    std::array<bool, EnableCount> enables {false, false, false, true, false, false, false, false, false};
    GLenum blendSrcRGB = GL_ONE;
    GLenum blendSrcAlpha = GL_ONE;
    GLenum blendDstRGB = GL_ZERO;
    GLenum blendDstAlpha = GL_ZERO;
    std::array<GLenum, FaceCount> stencilCompare {GL_ALWAYS, GL_ALWAYS};
    std::array<GLint, FaceCount> stencilRef {0, 0};
    std::array<GLuint, FaceCount> stencilValueMask {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<GLuint, FaceCount> stencilWriteMask {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<GLenum, FaceCount> stencilFail {GL_KEEP, GL_KEEP};
    std::array<GLenum, FaceCount> stencilDepthFail {GL_KEEP, GL_KEEP};
    std::array<GLenum, FaceCount> stencilDepthPass {GL_KEEP, GL_KEEP};
    std::array<GLfloat, 4> clearColorValue {0, 0, 0, 0};
    std::array<bool, 4> colorWriteMask {true, true, true, true};
    GLRect scissorBox {0, 0, -1, -1};
    GLRect viewportBox {0, 0, -1, -1};
    std::int32_t vertexAttribCount = 0;
    std::vector<VertexAttribState> vertexAttribs;
    GLenum cullFaceMode = GL_BACK;
    GLenum frontFaceMode = GL_CCW;
    GLint packAlignment = 4;
    GLint unpackAlignment = 4;
    std::int32_t textureUnitCount = 1;
    std::vector<TextureUnitBinding> textureUnits;
    GLenum pendingError = GL_NO_ERROR;

    bool enabled(GLenum cap) const;
    // Null when index is out of the record's range.
    VertexAttribState* vertexAttrib(GLuint index);
    const TextureUnitBinding* unit(std::uint32_t index) const;

private:
    struct DefaultRecord { };
    // A record of GL's defaults of the given sizes, with no GL call: what a switch with
    // no current record compares with.
    GlStateShadow(DefaultRecord, std::int32_t textureUnits, std::int32_t vertexAttribs);
    static void recordStencilMaskSeparate(GlStateShadow& s, GLenum face, GLuint mask);

    static inline GlStateShadow* s_current = nullptr;
    // Whether drawing now lands on the screen's storage.
    bool drawsOnScreen() const { return m_hasScreen && framebuffer == m_screenFramebuffer; }
    static void noteDrawing();

    GLStats* m_stats = nullptr;
    GLuint m_screenFramebuffer = 0;
    bool m_hasScreen = false;
};

// The cube-map target for its six faces, the target itself otherwise.
GLenum cubeMapTargetOf(GLenum target);

// Puts GL back to what the context's record says: on leaving scope, binds the recorded
// framebuffer and forces the context's viewport and scissor. The frame loop places one
// on the screen context each running frame, so whatever drew in between is undone.
class FramebufferRestorer {
public:
    explicit FramebufferRestorer(GLContext& context)
        : m_context(context)
    {
    }
    ~FramebufferRestorer();
    FramebufferRestorer(const FramebufferRestorer&) = delete;
    FramebufferRestorer& operator=(const FramebufferRestorer&) = delete;

private:
    GLContext& m_context;
};

} // namespace ostrel
