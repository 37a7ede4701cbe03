/*
 * Ties one document to its host and to the script wrappers of its nodes. Loading turns a file into
 * text and hands it with the host to the document, which does the parsing; start, write and
 * createElement are passed on to it as well. The element queries share one tree walk that returns
 * plain nodes, and wrapNode gives a node its script face on demand through a factory that has to
 * be registered first. After destroy the document is null, and loads and queries then fail or
 * answer nothing.
 */
#include "runtime/web/dom/DomParser.h"

#include "runtime/core/DomParserHost.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/web/dom/CanvasTreeHolds.h"
#include "runtime/web/dom/DomDocument.h"
#include "runtime/web/dom/DomNode.h"

#include <fstream>

namespace ostrel {

namespace {

// Shared by every parser. While it is null, wrapNode can only hand back wrappers that already
// exist.
DomParser::WrapperFactory s_wrapperFactory = nullptr;

// Opening is the whole test: nothing is read, so an empty file still counts as good.
bool isReadableFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return file.good();
}

} // namespace

std::shared_ptr<IDomParser> DomParser::create(std::unique_ptr<DomParserHost> host, WebLibrary* library)
{
    auto* parser = new DomParser(std::move(host), library);
    // The deleter gives back one reference instead of deleting, so the parser outlives the shared
    // pointer while other references remain.
    return std::shared_ptr<IDomParser>(parser, [](IDomParser* made) { static_cast<DomParser*>(made)->release(); });
}

DomParser::DomParser(std::unique_ptr<DomParserHost> host, WebLibrary* library)
    : m_document(std::make_shared<DomDocument>())
    , m_canvasTreeHolds(std::make_shared<CanvasTreeHolds>())
    , m_host(std::move(host))
    , m_library(library)
{
}

DomParser::~DomParser()
{
    destroy();
}

// Runs again from the destructor after an explicit call, so each step must tolerate members that
// are already null. The document closes first, while the canvas holds and the host still exist.
void DomParser::destroy()
{
    if (m_document) {
        // Closing detaches every canvas, which lets its hold go.
        m_document->close();
        m_document.reset();
    }
    m_canvasTreeHolds.reset();
    m_host.reset();
}

// The factory stays here for wrapNode; the detach hook goes to DomDocument, which is where nodes
// lose their wrappers at closing.
void DomParser::setWrapperHooks(WrapperFactory factory, WrapperDetach detach)
{
    s_wrapperFactory = factory;
    DomDocument::setWrapperDetach(detach);
}

// Repeated calls for a node answer the same wrapper while it lasts, since the node remembers it. A
// factory that answers null leaves the node unmarked, so the next call tries again.
BoundObject* DomParser::wrapNode(DomNode* node)
{
    if (!node)
        return nullptr;
    if (BoundObject* wrapper = node->wrapper())
        return wrapper;
    if (!s_wrapperFactory || !m_document)
        return nullptr;
    BoundObject* wrapper = s_wrapperFactory(this, node);
    if (!wrapper)
        return nullptr;
    // For a node in the document this also makes the wrapper hold its script object at once.
    node->setWrapper(wrapper);
    return wrapper;
}

bool DomParser::loadHtml(const std::string& url, const std::string& path, const std::string& charset)
{
    if (!m_document)
        return false;
    // An empty file is an empty page; a missing or unreadable one is a failed load.
    if (!isReadableFile(path)) {
        nativeLog(LogLevel::Error, "DomParser::loadHtml: cannot read %s", path.c_str());
        return false;
    }
    // An empty charset is passed on as null, not as an empty name.
    ByteBuffer bytes = FileUtils::readFile(path, false, charset.empty() ? nullptr : charset.c_str());
    std::string text(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    loadHtmlText(url, std::move(text));
    return true;
}

void DomParser::loadHtmlText(const std::string& url, std::string text)
{
    if (!m_document)
        return;
    // The document outlives this call even if a script tears the parser down.
    std::shared_ptr<DomDocument> document = m_document;
    document->begin(m_host.get(), url, std::move(text));
}

void DomParser::start()
{
    // The copy keeps the document alive for the whole call, even if destroy runs meanwhile.
    if (std::shared_ptr<DomDocument> document = m_document)
        document->start();
}

void DomParser::write(const char* text)
{
    if (m_document)
        m_document->write(text);
}

DomNode* DomParser::createElement(const std::string& name)
{
    if (!m_document)
        return nullptr;
    return m_document->createElement(DomNode::tagOf(name));
}

// The root itself is never tested, only what lies below it. For a tag search `attribute` is not
// read and may be null. Attribute names match in any ASCII case, values only exactly.
std::vector<DomNode*> DomParser::search(Match match, const char* attribute, const std::string& text, bool firstOnly)
{
    std::vector<DomNode*> found;
    std::shared_ptr<DomDocument> document = m_document;
    if (!document)
        return found;
    document->flush();
    DomNode* root = document->rootElement();
    if (!root)
        return found;
    GumboTag tag = match == Match::Tag ? DomNode::tagOf(text) : GUMBO_TAG_UNKNOWN;
    // Depth-first in document order without recursion: a deep page must not exhaust the stack.
    std::vector<DomNode*> pending(root->children().rbegin(), root->children().rend());
    while (!pending.empty()) {
        DomNode* node = pending.back();
        pending.pop_back();
        // Text and comments are dropped here; only elements and templates are tested and have
        // their children walked.
        if (!node->isElement())
            continue;
        bool matches = false;
        if (match == Match::Tag) {
            matches = node->tag() == tag;
        } else if (const DomAttribute* value = node->findAttribute(attribute)) {
            matches = value->value == text;
        }
        if (matches) {
            found.push_back(node);
            if (firstOnly)
                return found;
        }
        // Pushed last to first, so the first child is popped next. With children A and B, A comes
        // off first and its own children land above B, so they are all visited before B.
        pending.insert(pending.end(), node->children().rbegin(), node->children().rend());
    }
    return found;
}

std::vector<DomNode*> DomParser::getElementsByTagName(const std::string& name)
{
    return search(Match::Tag, nullptr, name, false);
}

std::vector<DomNode*> DomParser::getElementsByName(const std::string& name)
{
    return search(Match::Attribute, "name", name, false);
}

std::vector<DomNode*> DomParser::getElementsByClassName(const std::string& name)
{
    return search(Match::Attribute, "class", name, false);
}

// ".item" searches for the class value "item"; "div" or an empty selector is logged and gives an
// empty list. The empty test has to come before the first character is read.
std::vector<DomNode*> DomParser::querySelectorAll(const std::string& selector)
{
    if (selector.empty() || selector[0] != '.') {
        nativeLog(LogLevel::Error, "DomParser::querySelectorAll: selectors [%s] not support", selector.c_str());
        return {};
    }
    return search(Match::Attribute, "class", selector.substr(1), false);
}

DomNode* DomParser::querySelector(const std::string& text)
{
    std::vector<DomNode*> found = search(Match::Attribute, "id", text, true);
    return found.empty() ? nullptr : found.front();
}

DomNode* DomParser::getElementById(const std::string& id)
{
    return querySelector(id);
}

} // namespace ostrel
