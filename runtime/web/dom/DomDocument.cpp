#include "runtime/web/dom/DomDocument.h"

#include "runtime/core/DomParserHost.h"
#include "runtime/core/Log.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/script/BoundObject.h"
#include "runtime/web/dom/DomNode.h"

#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace ostrel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

DomDocument::WrapperDetach s_wrapperDetach = nullptr;

bool isElementNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

std::uint32_t startOffsetOf(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return 0;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return node->v.element.start_pos.offset;
    default:
        return node->v.text.start_pos.offset;
    }
}

bool isScriptElement(const GumboNode* node)
{
    return isElementNode(node) && node->v.element.tag == GUMBO_TAG_SCRIPT;
}

// Just past the script's end tag; a script cut off by the end of its input has none.
std::uint32_t scriptEndOf(const GumboNode* node)
{
    const GumboElement& element = node->v.element;
    return static_cast<std::uint32_t>(element.end_pos.offset + element.original_end_tag.length);
}

DomSourcePosition positionOf(const GumboSourcePosition& position)
{
    return {position.line, position.column, position.offset};
}

DomNode::Type typeOf(GumboNodeType type)
{
    switch (type) {
    case GUMBO_NODE_DOCUMENT:
        return DomNode::Type::Document;
    case GUMBO_NODE_ELEMENT:
        return DomNode::Type::Element;
    case GUMBO_NODE_TEXT:
        return DomNode::Type::Text;
    case GUMBO_NODE_CDATA:
        return DomNode::Type::CData;
    case GUMBO_NODE_COMMENT:
        return DomNode::Type::Comment;
    case GUMBO_NODE_WHITESPACE:
        return DomNode::Type::Whitespace;
    case GUMBO_NODE_TEMPLATE:
        return DomNode::Type::Template;
    }
    return DomNode::Type::Comment;
}

// What identifies a node across two parses of inputs that agree up to the splice.
std::uint64_t matchKey(std::uint32_t offset, const GumboNode* node)
{
    std::uint64_t tag = isElementNode(node) ? static_cast<std::uint64_t>(node->v.element.tag) : 0xffffu;
    return (static_cast<std::uint64_t>(offset) << 24) | (static_cast<std::uint64_t>(node->type) << 16) | tag;
}

} // namespace

// The document's side of one script download. It holds the document weakly: the network may
// answer after the page was torn down.
class DocumentScriptLoader final : public ScriptLoadCallback {
public:
    explicit DocumentScriptLoader(std::weak_ptr<DomDocument> document)
        : m_document(std::move(document))
    {
    }

    void onLoaded(const RequestInfo& request) override
    {
        if (auto document = m_document.lock())
            document->onScriptLoaded(request.url);
    }
    void onError(const RequestError&) override { failed(); }
    void onTimeout(const RequestError&) override { failed(); }

private:
    void failed()
    {
        if (auto document = m_document.lock())
            document->onScriptFailed();
    }

    std::weak_ptr<DomDocument> m_document;
};

struct DomDocument::NodeBlock {
    static constexpr std::size_t kCapacity = 256;
    alignas(DomNode) unsigned char storage[kCapacity * sizeof(DomNode)];
    std::size_t used = 0;

    DomNode* at(std::size_t index) { return reinterpret_cast<DomNode*>(storage + index * sizeof(DomNode)); }
};

DomNode* DomDocument::makeNode(DomNode::Type type)
{
    if (m_nodeBlocks.empty() || m_nodeBlocks.back()->used == NodeBlock::kCapacity)
        m_nodeBlocks.push_back(std::make_unique<NodeBlock>());
    NodeBlock& block = *m_nodeBlocks.back();
    return new (block.at(block.used++)) DomNode(type);
}

void DomDocument::freeNodes()
{
    for (auto& block : m_nodeBlocks) {
        for (std::size_t i = 0; i < block->used; ++i)
            block->at(i)->~DomNode();
    }
    m_nodeBlocks.clear();
}

DomNode* DomDocument::createElement(GumboTag tag)
{
    if (m_closed)
        return nullptr;
    DomNode* node = makeNode(DomNode::Type::Element);
    node->m_tag = tag;
    addDetached(node);
    return node;
}

void DomDocument::setWrapperDetach(WrapperDetach detach)
{
    s_wrapperDetach = detach;
}

DomDocument::DomDocument()
    : m_options(kGumboDefaultOptions)
{
    m_options.tab_stop = 8;
    m_options.stop_on_first_error = false;
    // Nothing reads parse errors, and gumbo copies the whole open-element stack into each one:
    // a page of unclosed elements would cost memory with the square of its length.
    m_options.max_errors = 0;
    m_options.fragment_context = GUMBO_TAG_LAST;
    m_detached.max_load_factor(1.0f);
    m_wrapped.max_load_factor(1.0f);
}

DomDocument::~DomDocument()
{
    close();
}

void DomDocument::begin(DomParserHost* host, const std::string& url, std::string text)
{
    if (m_begun || m_closed)
        return;
    m_begun = true;
    m_host = host;
    m_url = url;
    // Offsets are 32-bit, as in the parser's records; a larger page is cut rather than misread.
    if (text.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        text.resize(std::numeric_limits<std::uint32_t>::max() / 2);
    m_input = std::move(text);
    m_documentNode = makeNode(DomNode::Type::Document);
    m_dirty = true;
    auto self = shared_from_this();
    run(true);
}

void DomDocument::start()
{
    m_started = true;
    if (m_pendingScriptUrl.empty() || m_closed)
        return;
    std::string url;
    url.swap(m_pendingScriptUrl);
    auto self = shared_from_this();
    runDownloaded(url);
    run(true);
}

void DomDocument::write(const char* text)
{
    const char* bytes = text ? text : "";
    nativeLog(LogLevel::Info, "write:> (%s)", bytes);
    if (m_complete || m_closed) {
        // The parse has ended and its working state is gone: nothing could place the text.
        nativeLog(LogLevel::Warning, "document.write after the document was complete is dropped");
        return;
    }
    m_pending.append(bytes, std::strlen(bytes));
    m_hasPending = true;
}

void DomDocument::flush()
{
    if (!m_hasPending || !m_begun || m_paused || m_complete || m_closed)
        return;
    auto self = shared_from_this();
    run(false);
}

bool DomDocument::isInDocument(const DomNode* node)
{
    flush();
    for (const DomNode* at = node; at && m_root; at = at->parent()) {
        if (at == m_root)
            return true;
    }
    return false;
}

void DomDocument::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_host = nullptr;
    for (DomNode* node : m_wrapped) {
        BoundObject* wrapper = node->wrapper();
        node->setWrapper(nullptr);
        if (!wrapper)
            continue;
        if (s_wrapperDetach)
            s_wrapperDetach(wrapper);
        wrapper->release();
    }
    m_wrapped.clear();
    m_detached.clear();
    freeNodes();
    m_documentNode = nullptr;
    m_root = nullptr;
    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
    m_output = nullptr;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_input.clear();
    m_input.shrink_to_fit();
    m_frameEnds.clear();
    m_pending.clear();
    m_hasPending = false;
}

void DomDocument::run(bool continuation)
{
    splicePending();
    // A read of the document parses only the written text it found, then hands back.
    std::size_t floor = m_frameEnds.size();
    while (!m_closed && !m_paused && !m_complete) {
        splicePending();
        if (m_dirty)
            reparse();
        std::uint32_t bound = m_frameEnds.empty() ? kNone : m_frameEnds.back();
        std::uint32_t index = kNone;
        if (DomNode* script = carryUntilScript(bound, &index)) {
            runScript(index, script);
            continue;
        }
        if (!m_frameEnds.empty()) {
            // The written text is parsed; the outer input goes on after it.
            if (m_frameEnds.back() > m_cursor)
                m_cursor = m_frameEnds.back();
            m_frameEnds.pop_back();
            if (!continuation && m_frameEnds.size() < floor)
                return;
            continue;
        }
        finish();
    }
}

void DomDocument::splicePending()
{
    if (!m_hasPending || m_paused || m_closed || !m_begun)
        return;
    auto length = static_cast<std::uint32_t>(m_pending.size());
    m_hasPending = false;
    if (length == 0) {
        m_pending.clear();
        return;
    }
    if (m_cursor > m_input.size())
        m_cursor = static_cast<std::uint32_t>(m_input.size());
    m_input.insert(m_cursor, m_pending);
    m_pending.clear();
    for (std::uint32_t& end : m_frameEnds) {
        if (end >= m_cursor)
            end += length;
    }
    for (Entry& entry : m_entries) {
        if (entry.dom && entry.offset >= m_cursor && entry.node->type != GUMBO_NODE_DOCUMENT)
            entry.offset += length;
    }
    m_frameEnds.push_back(m_cursor + length);
    m_dirty = true;
}

void DomDocument::reparse()
{
    // The nodes already in the tree, by what will identify them in the new output. Equal keys
    // (elements the parser made for one token) pair up in document order.
    struct Matches {
        std::vector<DomNode*> nodes;
        std::size_t used = 0;
    };
    std::unordered_map<std::uint64_t, Matches> carried;
    for (const Entry& entry : m_entries) {
        if (entry.dom && entry.node->type != GUMBO_NODE_DOCUMENT)
            carried[matchKey(entry.offset, entry.node)].nodes.push_back(entry.dom);
    }

    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
    m_output = gumbo_parse_with_options(&m_options, m_input.data(), m_input.size());
    m_dirty = false;
    flatten();

    for (Entry& entry : m_entries) {
        if (entry.node->type == GUMBO_NODE_DOCUMENT) {
            entry.dom = m_documentNode;
            continue;
        }
        auto found = carried.find(matchKey(entry.offset, entry.node));
        if (found == carried.end() || found->second.used >= found->second.nodes.size())
            continue;
        DomNode* node = found->second.nodes[found->second.used++];
        entry.dom = node;
        // Text taken in up to the end of a written text may have grown with what followed it.
        if (!isElementNode(entry.node) && node->m_text != entry.node->v.text.text)
            node->m_text = entry.node->v.text.text;
    }
}

void DomDocument::flatten()
{
    m_entries.clear();
    m_next = 0;
    if (!m_output || !m_output->document)
        return;
    // lastChild[i]: the latest child seen of entry i, to link siblings in one pass.
    std::vector<std::uint32_t> lastChild;
    struct Visit {
        GumboNode* node;
        std::uint32_t parent;
    };
    std::vector<Visit> stack {{m_output->document, kNone}};
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        auto index = static_cast<std::uint32_t>(m_entries.size());
        m_entries.push_back({visit.node, visit.parent, kNone, startOffsetOf(visit.node), nullptr});
        lastChild.push_back(kNone);
        if (visit.parent != kNone) {
            if (lastChild[visit.parent] != kNone)
                m_entries[lastChild[visit.parent]].nextSibling = index;
            lastChild[visit.parent] = index;
        }
        const GumboVector* children = nullptr;
        if (visit.node->type == GUMBO_NODE_DOCUMENT)
            children = &visit.node->v.document.children;
        else if (isElementNode(visit.node))
            children = &visit.node->v.element.children;
        if (!children)
            continue;
        for (unsigned i = children->length; i > 0; --i)
            stack.push_back({static_cast<GumboNode*>(children->data[i - 1]), index});
    }
}

DomNode* DomDocument::carryUntilScript(std::uint32_t bound, std::uint32_t* scriptIndex)
{
    while (m_next < m_entries.size()) {
        const Entry& entry = m_entries[m_next];
        if (entry.dom) {
            ++m_next;
            continue;
        }
        if (entry.offset >= bound)
            return nullptr;
        bool script = isScriptElement(entry.node);
        // A script whose end tag lies past the written text waits for the text after it.
        if (script && scriptEndOf(entry.node) > bound)
            return nullptr;
        std::uint32_t index = m_next++;
        carry(index);
        if (!script)
            continue;
        // The script's content, so that it can run.
        while (m_next < m_entries.size()) {
            std::uint32_t ancestor = m_entries[m_next].parent;
            while (ancestor != kNone && ancestor > index)
                ancestor = m_entries[ancestor].parent;
            if (ancestor != index)
                break;
            if (!m_entries[m_next].dom)
                carry(m_next);
            ++m_next;
        }
        DomNode* node = m_entries[index].dom;
        if (node->m_scriptStarted)
            continue;
        *scriptIndex = index;
        return node;
    }
    return nullptr;
}

void DomDocument::carry(std::uint32_t index)
{
    Entry& entry = m_entries[index];
    const GumboNode* source = entry.node;
    if (source->type == GUMBO_NODE_DOCUMENT) {
        const GumboDocument& document = source->v.document;
        m_hasDoctype = document.has_doctype;
        m_doctypeName = document.name ? document.name : "";
        m_publicIdentifier = document.public_identifier ? document.public_identifier : "";
        m_systemIdentifier = document.system_identifier ? document.system_identifier : "";
        entry.dom = m_documentNode;
        return;
    }
    DomNode* node = makeNode(typeOf(source->type));
    node->m_parseFlags = static_cast<std::uint32_t>(source->parse_flags);
    if (isElementNode(source)) {
        const GumboElement& element = source->v.element;
        node->m_tag = element.tag;
        node->m_namespace = element.tag_namespace;
        node->m_start = positionOf(element.start_pos);
        node->m_end = positionOf(element.end_pos);
        node->m_children.reserve(element.children.length);
        node->m_attributes.reserve(element.attributes.length);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            node->m_attributes.push_back({attribute->name, attribute->value});
        }
    } else {
        node->m_text = source->v.text.text;
        node->m_start = positionOf(source->v.text.start_pos);
    }

    DomNode* parent = entry.parent != kNone ? m_entries[entry.parent].dom : nullptr;
    if (!parent)
        parent = m_documentNode;
    // A parser that moves content (tables) can place a node before one already taken in.
    DomNode* before = entry.nextSibling != kNone ? m_entries[entry.nextSibling].dom : nullptr;
    if (before && before->parent() == parent)
        parent->insertChild(node, before->indexWithinParent());
    else
        parent->appendChild(node);
    if (m_output && source == m_output->root)
        m_root = node;
    entry.dom = node;
}

void DomDocument::runScript(std::uint32_t index, DomNode* script)
{
    script->m_scriptStarted = true;
    const GumboNode* source = m_entries[index].node;
    std::uint32_t end = scriptEndOf(source);
    if (end > m_cursor)
        m_cursor = end;
    // A script cut off by the end of the input is not run, as in a browser.
    if (source->v.element.original_end_tag.length == 0)
        return;

    if (const DomAttribute* src = script->findAttribute("src")) {
        m_paused = true;
        m_inLoadScript = true;
        m_syncAnswer = SyncAnswer::None;
        std::string url = src->value;
        if (m_host)
            m_host->loadScript(url.c_str(), std::make_unique<DocumentScriptLoader>(weak_from_this()));
        m_inLoadScript = false;
        SyncAnswer answer = m_syncAnswer;
        m_syncAnswer = SyncAnswer::None;
        if (m_closed)
            return;
        // An answer that came inside loadScript is finished here, and the loop goes on, so that
        // a page of scripts answered at once does not nest one parse per script.
        if (answer == SyncAnswer::Failed)
            m_paused = false;
        else if (answer == SyncAnswer::Loaded && m_started)
            runDownloaded(m_syncUrl);
        else if (answer == SyncAnswer::Loaded)
            m_pendingScriptUrl = m_syncUrl;
        return;
    }

    // Copied first: the script may edit its own element.
    std::vector<std::pair<std::string, std::int32_t>> texts;
    for (const DomNode* child : script->children()) {
        if (child->type() == DomNode::Type::Text)
            texts.emplace_back(child->text(), static_cast<std::int32_t>(child->startPosition().line));
    }
    for (const auto& [text, line] : texts) {
        if (m_closed || !m_host)
            return;
        m_host->evaluate(text.c_str(), m_url.c_str(), line);
        // What the script wrote goes in before anything after it.
        splicePending();
    }
}

void DomDocument::runDownloaded(const std::string& url)
{
    m_paused = false;
    if (m_host)
        m_host->runScriptFile(url.c_str());
}

void DomDocument::onScriptLoaded(const std::string& url)
{
    if (m_closed || m_complete)
        return;
    if (m_inLoadScript) {
        m_syncAnswer = SyncAnswer::Loaded;
        m_syncUrl = url;
        return;
    }
    if (!m_started) {
        // Runs at start; the parse waits until then.
        m_pendingScriptUrl = url;
        return;
    }
    auto self = shared_from_this();
    runDownloaded(url);
    run(true);
}

void DomDocument::onScriptFailed()
{
    if (m_closed || m_complete)
        return;
    if (m_inLoadScript) {
        m_syncAnswer = SyncAnswer::Failed;
        return;
    }
    auto self = shared_from_this();
    m_paused = false;
    run(true);
}

void DomDocument::finish()
{
    m_complete = true;
    // The parser's working state goes; the tree stays for the queries.
    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
    m_output = nullptr;
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_frameEnds.clear();
    if (m_host)
        m_host->onHtmlLoaded();
}

} // namespace ostrel
