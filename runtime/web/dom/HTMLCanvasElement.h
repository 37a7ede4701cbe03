#pragma once

// The wrapper of a `canvas` element, and the canvas made by createCanvas. It
// keeps its size (300 x 150 at first), makes its rendering context on request,
// and one canvas is the main one: the native context shows it on screen.

#include "runtime/core/GraphicsServices.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/web/dom/CanvasTreeHolds.h"
#include "runtime/web/dom/HTMLElement.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class CanvasContext;
class ScriptRegistry;
class WebLibrary;

class HTMLCanvasElement : public HTMLElement, public ICanvasElement {
public:
    static constexpr std::int32_t kDefaultWidth = 300;
    static constexpr std::int32_t kDefaultHeight = 150;

    // A canvas of the page takes its size from its "width" and "height" attributes.
    HTMLCanvasElement(DomParser* owner, DomNode* node);
    ~HTMLCanvasElement() override;
    static JSClassRef scriptClass();
    // The canvas functions of ostrel_native (getContext).
    static void registerScriptFunctions(ScriptRegistry& registry);
    void createScriptObject(JSContextRef ctx) override;

    // The script layer's onAddToDocument, then the bid to be the main canvas.
    void onAddToDocument() override;
    void onRemoveFromParent() override;
    void detachFromDocument() override;
    // The "width" and "height" attributes set the size; one that is absent or not a
    // non-negative integer gives the default.
    void attributeChanged(const std::string& name) override;
    bool isAddedToDocument() const override { return m_inDocument; }
    // A canvas that becomes the main one brings its size to the display metrics, however
    // long ago it was set.
    void setMainMark(bool main) override;
    ICanvasContext* renderingContext() override;
    // A canvas made as the main canvas counts as added to the document.
    void setInDocument(bool inDocument) { m_inDocument = inDocument; }
    // ostrel_native.createCanvas: a canvas without owner or node, 300 x 150. As the main canvas
    // it replaces the native context's current one.
    static ObjectRef<HTMLCanvasElement> create(bool main, WebLibrary* library);

    // The context, or null when the canvas has a context of the other kind.
    ObjectRef<CanvasContext> getContext(std::int32_t kind, std::int32_t attributes);
    // A negative value or the current one changes nothing.
    void setWidth(std::int32_t value);
    void setHeight(std::int32_t value);
    std::string toDataURL();
    // Called by the context as it goes.
    void contextDestroyed(CanvasContext* context);
    // The one place that decides whether the canvas holds its context for script that may
    // find it again through the tree (CanvasTreeHolds): a canvas that stood in a tree since it
    // has its context holds it while that tree is reachable. One that never stood in a tree
    // is reached only through its own script object, whose reference to the context keeps it.
    // `answers` shares the walks of one sweep.
    void updateTreeHold(CanvasTreeHolds::TreeAnswers* answers = nullptr);

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    bool isMain() const { return m_main; }
    CanvasContext* context() const { return m_context; }

private:
    // The library that shows canvases and makes their contexts: the one the canvas was made
    // with, else its document's; null for a canvas made outside a runtime.
    WebLibrary* library() const;
    void becomeMainCanvas();
    // A reference for the native context, dropped through release.
    std::shared_ptr<ICanvasElement> contextReference();
    // Stores the size and tells the display and the context.
    // True when the context (if any) has or could make room for storage of that size; logs when
    // not, and the size then stays as it is.
    bool contextTakesSize(std::int32_t width, std::int32_t height);
    void applySize(bool width, std::int32_t value);
    // The page set the width or height: the context starts afresh, its script layer first.
    void resetContext();
    // The document's record of holding canvases; null outside a document.
    CanvasTreeHolds* treeHolds() const;
    void letGoTreeHold();
    // The size an attribute of the node gives, or `fallback`.
    std::int32_t sizeFromAttribute(const char* name, std::int32_t fallback) const;
    // The setters keep the attribute in step, as a browser's reflected attribute.
    void reflectAttribute(const char* name, std::int32_t value);

    bool m_main = false;
    bool m_inDocument = false;
    std::int32_t m_width = kDefaultWidth;
    std::int32_t m_height = kDefaultHeight;
    CanvasContext* m_context = nullptr;
    // m_context while script may reach the canvas through its tree; the document's teardown
    // lets it go.
    ObjectRef<CanvasContext> m_treeHold;
    WebLibrary* m_library = nullptr;
};

} // namespace ostrel
