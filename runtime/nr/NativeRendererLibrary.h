#pragma once

// The native display-list renderer as the native context and the page see
// it: made and owned by the platform context, it answers the page's nr*
// functions and script classes. It owns the id tables of the scene's nodes,
// filters and render buffers for its whole life, and the display list from
// the page's nrInit until the context's stop, and the GL renderer beside it,
// which draws on the context's screen GL context. Main thread.

#include "runtime/nr/NativeRendererApi.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/UpdateCallbackList.h"

#include <JavaScriptCore/JavaScript.h>

#include <map>
#include <memory>
#include <string>

namespace ostrel {

class GraphicsLibrary;
class NativeContext;
class ScriptRegistry;

namespace nr {
class DisplayList;
class DisplayListWalk;
class DisplayObject;
class OpenGLRenderer;
struct Matrix2D;
}

class NativeRendererLibrary final : public NativeRendererApi {
public:
    explicit NativeRendererLibrary(NativeContext& context);
    ~NativeRendererLibrary() override;
    NativeRendererLibrary(const NativeRendererLibrary&) = delete;
    NativeRendererLibrary& operator=(const NativeRendererLibrary&) = delete;

    // The nr* functions and the four script classes.
    void registerScript(ScriptRegistry& registry);
    // Makes the renderer's offscreen 2D context, with its fonts and the shared 2D context.
    void setGraphics(GraphicsLibrary* graphics) { m_graphics = graphics; }

    // Makes the display list and the GL renderer over it, and marks the context's native renderer as
    // active, so it takes no main canvas from then on. A second call only warns.
    void createRenderer();
    // Empties the custom font map and deletes the display list, which
    // releases what its queue held, then the renderer.
    void destroyRenderer();
    bool rendererExists() const { return m_displayList != nullptr; }

    nr::SceneTables& sceneTables() { return m_tables; }
    nr::DisplayList* displayList() const { return m_displayList.get(); }
    nr::OpenGLRenderer* renderer() const { return m_renderer.get(); }
    nr::UpdateCallbackList& updateCallbacks() { return m_updateCallbacks; }
    const std::map<std::string, std::string>& customFonts() const { return m_customFonts; }
    // The scaled size nrResize asked for before the GL renderer existed.
    float pendingWidth() const { return m_pendingWidth; }
    float pendingHeight() const { return m_pendingHeight; }

    void nrInit() override { createRenderer(); }
    void nrSetRenderMode(std::int32_t) override { }
    void nrResize(float width, float height) override;
    void nrUpdate(const void* bytes, std::size_t length) override;
    void nrUpdateCallbackList(float elapsedMs) override { m_updateCallbacks.run(elapsedMs); }
    void nrRender() override;
    void nrRenderDisplayObject(std::int32_t id, bool useOffset, float scale, float x, float y, float, float) override;
    void nrRenderDisplayObject2(std::int32_t id, bool, float x, float y) override;
    void nrSendTextFieldData(std::int32_t id, const std::string& text) override;
    std::string nrLocalToGlobal(std::int32_t id, float x, float y) override;
    std::string nrGlobalToLocal(std::int32_t id, float x, float y) override;
    void nrGetPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* target) override;
    void nrActiveBuffer(std::int32_t id, std::int32_t width, std::int32_t height) override;
    void nrSetCustomFont(const std::string& family, const std::string& file) override;
    double nrGetTextFieldWidth(std::int32_t id) override { return textMeasure(TextQuery::FieldWidth, id); }
    double nrGetTextFieldHeight(std::int32_t id) override { return textMeasure(TextQuery::FieldHeight, id); }
    double nrGetTextWidth(std::int32_t id) override { return textMeasure(TextQuery::TextWidth, id); }
    double nrGetTextHeight(std::int32_t id) override { return textMeasure(TextQuery::TextHeight, id); }

private:
    // One frame: begin, clear, (the traversal of `node`), end, which executes the
    // commands and then frees the records script let go of.
    void renderFrame(nr::DisplayObject* node, const nr::Matrix2D& matrix);
    enum class TextQuery { FieldWidth, FieldHeight, TextWidth, TextHeight };
    double textMeasure(TextQuery query, std::int32_t id);

    NativeContext& m_context;
    // Declared before the display list: nodes and entries leave these tables as the list goes.
    nr::SceneTables m_tables;
    std::unique_ptr<nr::DisplayList> m_displayList;
    std::unique_ptr<nr::OpenGLRenderer> m_renderer;
    // The walk that fills the renderer's frame; made and dropped with it.
    std::unique_ptr<nr::DisplayListWalk> m_walk;
    GraphicsLibrary* m_graphics = nullptr;
    nr::UpdateCallbackList m_updateCallbacks;
    std::map<std::string, std::string> m_customFonts;
    float m_pendingWidth = 0;
    float m_pendingHeight = 0;
    bool m_hasPendingSize = false;
};

// Puts NrNode, NativeBitmapData, NativeFilter and NativeRenderBuffer on ostrel_native.
void installNativeRenderClasses(JSContextRef ctx, JSObjectRef ostrelNative, NativeRendererLibrary& library);

} // namespace ostrel
