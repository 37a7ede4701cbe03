#pragma once

// The page's document as script and the runtime see it: the native context
// makes one with its host when it starts, the Entry page is loaded into it,
// and the start-up scripts reach it as ostrel_native.DomParser for the element
// queries, document.write and createElement. The parse itself is DomDocument's.
// Main thread only.

#include "runtime/core/DomParserHost.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/BoundObject.h"

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class CanvasTreeHolds;
class DomDocument;
class DomNode;
class WebLibrary;

class DomParser final : public BoundObject, public IDomParser {
public:
    // The context's parser; the shared pointer holds the context's reference (the first one).
    // `library` shows the document's canvases; null outside a runtime.
    static std::shared_ptr<IDomParser> create(std::unique_ptr<DomParserHost> host, WebLibrary* library = nullptr);
    // Reference count 1, a new empty document.
    explicit DomParser(std::unique_ptr<DomParserHost> host, WebLibrary* library = nullptr);
    ~DomParser() override;

    // Tears the document down and deletes the host.
    void destroy() override;
    void createScriptObject(JSContextRef ctx) override;
    static JSClassRef scriptClass();

    bool loadHtml(const std::string& url, const std::string& path, const std::string& charset) override;
    // loadHtml over a text already in memory (UTF-8).
    void loadHtmlText(const std::string& url, std::string text) override;
    void start() override;
    void write(const char* text);
    // A new element outside the tree; a name that is no known tag gives the unknown tag.
    DomNode* createElement(const std::string& name);

    // Each search visits the descendants of the root element in document order.
    std::vector<DomNode*> getElementsByTagName(const std::string& name);
    std::vector<DomNode*> getElementsByName(const std::string& name);
    std::vector<DomNode*> getElementsByClassName(const std::string& name);
    // Only ".class" selectors; anything else is logged and answers nothing.
    std::vector<DomNode*> querySelectorAll(const std::string& selector);
    // The first element whose "id" is the text exactly as given.
    DomNode* querySelector(const std::string& text);
    DomNode* getElementById(const std::string& id);

    // The node classes register how a wrapper is made for a node (one reference, the
    // document's) and how it loses its node when the document goes (answering whether the
    // document still held that reference).
    using WrapperFactory = BoundObject* (*)(DomParser* owner, DomNode* node);
    using WrapperDetach = bool (*)(BoundObject* wrapper);
    static void setWrapperHooks(WrapperFactory factory, WrapperDetach detach);
    // The node's wrapper, made on first use; null for a null node, a node kind without one, or
    // while no node classes are registered.
    BoundObject* wrapNode(DomNode* node);

    // Null after destroy.
    DomDocument* document() const { return m_document.get(); }
    // The canvases that hold their contexts for script that may find them through the tree;
    // null after destroy.
    CanvasTreeHolds* canvasTreeHolds() const { return m_canvasTreeHolds.get(); }
    DomParserHost* host() const { return m_host.get(); }
    WebLibrary* library() const { return m_library; }

private:
    enum class Match { Tag, Attribute };
    std::vector<DomNode*> search(Match match, const char* attribute, const std::string& text, bool firstOnly);

    std::shared_ptr<DomDocument> m_document;
    // Shared only so that a posted sweep can tell it is gone.
    std::shared_ptr<CanvasTreeHolds> m_canvasTreeHolds;
    std::unique_ptr<DomParserHost> m_host;
    WebLibrary* m_library = nullptr;
};

// Sets the "DomParser" class on `target` (ostrel_native).
void installDomParserClass(JSContextRef ctx, JSObjectRef target);
class ScriptRegistry;
// Registers installDomParserClass as the "DomParser" installer.
void registerDomParserClass(ScriptRegistry& registry);

} // namespace ostrel
