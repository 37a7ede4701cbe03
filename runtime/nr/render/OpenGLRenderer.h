#pragma once

// The native renderer's GL half: its own WebGL context (no canvas, drawing on
// the screen GL context), the one vertex and one index buffer, the program
// table, texture lookup for bitmap data, the offscreen targets script selects,
// and the executor that turns the frame's command words into WebGL calls.
// Every GL-facing operation checks for the context and logs without one.
// Main thread.

#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/nr/display/BitmapData.h"
#include "runtime/nr/render/DisplayListRenderer.h"
#include "runtime/nr/render/ProgramTable.h"

#include <functional>
#include <memory>

namespace ostrel {
class CanvasRenderingContext2D;
class ImageSystem;
class NativeContext;
}

namespace ostrel::nr {

class FilterData;
class RenderBuffer;
struct SceneTables;

// What the renderer is made with, handed down by the library that owns it.
struct RendererEnvironment {
    // The screen GL context it draws on, and the image cache its image uploads go through.
    WebGLEnvironment webgl;
    NativeContext* engine = nullptr;
    // Finds the images that bitmap data name; none: no image textures.
    ImageSystem* images = nullptr;
    // Makes the offscreen 2D context that rasterises text and vector graphics; may be empty.
    std::function<ObjectRef<CanvasRenderingContext2D>()> makeCanvasContext;
};

class OpenGLRenderer final : public DisplayListRenderer {
public:
    static constexpr std::int32_t kWebGLAttributes = WebGLRenderingContext::Alpha | WebGLRenderingContext::Antialias
        | WebGLRenderingContext::Stencil;

    OpenGLRenderer(DisplayList& displayList, SceneTables& tables, RendererEnvironment environment);
    ~OpenGLRenderer() override;

    void clear() override;
    // Runs init first while there is no WebGL context.
    void beginFrame() override;
    // Closes the last upload pair and executes the list.
    void endFrame() override;
    void resize(float width, float height) override;
    void init() override;
    CanvasRenderingContext2D* getCanvasContext() override;
    RenderBuffer* makeRenderBuffer() override;

    // A screen size for the init that has not run yet.
    void setPendingSize(float width, float height)
    {
        m_pendingWidth = width;
        m_pendingHeight = height;
        m_resizePending = true;
    }
    void setViewport(float width, float height);
    // id <= 0 or unknown: the screen; otherwise that render buffer at this size.
    void activeBuffer(std::int32_t id, std::int32_t width, std::int32_t height);
    // RGBA bytes of a rectangle of the bound target into `buffer` of `length` bytes.
    void getPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* buffer,
                   std::size_t length);
    // The texture of a bitmap data, made on first use; none when it has none (yet).
    WebGLTexture* getTexture(std::int32_t bitmapDataId);

    void useProgram(ShaderProgram* program);
    // Sets each active uniform of `program`: the renderer's own by name, the rest from the filter.
    void setUniforms(ShaderProgram* program, FilterData* filter, float textureWidth, float textureHeight);
    // Runs the sealed list's words, then flushes the display list's release queue.
    void executeCommandList();
    // Every render buffer is destroyed and leaves the table.
    void destroyAllRenderBuffers();

    // Only while the renderer is being torn down or has not met a GL context is this null.
    WebGLRenderingContext* webgl() const { return m_webgl.get(); }
    ProgramTable* programs() const { return m_programs.get(); }
    ShaderProgram* currentProgram() const { return m_currentProgram; }
    float viewportWidth() const { return m_viewportWidth; }
    float viewportHeight() const { return m_viewportHeight; }
    bool staticIndicesCurrent() const { return m_staticIndicesCurrent; }
    // Ids, not pointers: script may release a render buffer between two frames.
    std::int32_t scriptRenderBufferId() const { return m_scriptRenderBufferId; }
    std::int32_t boundRenderBufferId() const { return m_boundRenderBufferId; }
    bool resizePending() const { return m_resizePending; }

private:
    void drawWithTexture(WebGLTexture* texture, std::int32_t triangleCount, std::int32_t offset);
    void drawWithFilter(WebGLTexture* texture, FilterData* filter, std::int32_t triangleCount, std::int32_t offset,
                        float textureWidth, float textureHeight);
    void drawMaskQuad(std::int32_t level, bool push, std::int32_t offset);
    void uploadStaticIndices();
    // Binds the framebuffer of a render buffer, or the screen for none.
    void bindTarget(RenderBuffer* buffer);
    RenderBuffer* scriptRenderBuffer() const;
    RenderBuffer* boundRenderBuffer() const;
    WebGLTexture* compressedTexture(BitmapDataEntry& entry);
    bool hasExtension(const char* name) const;

    SceneTables& m_tables;
    RendererEnvironment m_environment;
    ObjectRef<CanvasRenderingContext2D> m_canvasContext;
    ObjectRef<WebGLRenderingContext> m_webgl;
    ObjectRef<WebGLBuffer> m_arrayBuffer;
    ObjectRef<WebGLBuffer> m_elementBuffer;
    std::unique_ptr<ProgramTable> m_programs;
    ShaderProgram* m_currentProgram = nullptr;
    GLuint m_currentProgramName = 0;
    std::int32_t m_scriptRenderBufferId = 0;
    std::int32_t m_boundRenderBufferId = 0;
    float m_viewportWidth = 2;
    float m_viewportHeight = 2;
    bool m_staticIndicesCurrent = true;
    float m_pendingWidth = 0;
    float m_pendingHeight = 0;
    bool m_resizePending = false;
    bool m_missingScreenLogged = false;
};

} // namespace ostrel::nr
