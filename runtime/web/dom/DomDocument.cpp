#include "runtime/web/dom/DomDocument.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/DomParserHost.h"
#include "runtime/core/Log.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/script/BoundObject.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/HtmlTagSets.h"

#include <algorithm>
#include <bitset>
#include <cctype>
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

// Elements whose end tag may be left out: a parse that closes them shows it by the flag. Of the
// void elements, col, frame and isindex switch the mode, which the check judges on its own;
// image and menuitem are left out with them.
bool isVoidTag(GumboTag tag)
{
    return html::isVoid(tag) && tag != GUMBO_TAG_COL && tag != GUMBO_TAG_FRAME && tag != GUMBO_TAG_IMAGE
        && tag != GUMBO_TAG_ISINDEX && tag != GUMBO_TAG_MENUITEM;
}

// Tags that move the tree builder out of its body mode, or that the body mode treats by state
// a piece parsed alone does not have (the form pointer, foreign content, frameset).
bool switchesMode(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_ISINDEX:
        return true;
    default:
        return false;
    }
}

// Parents below which the parse is in no plain body mode, or reads its input as text.
bool isOpaqueParent(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return switchesMode(tag) && tag != GUMBO_TAG_BODY && tag != GUMBO_TAG_HTML && tag != GUMBO_TAG_FORM;
    }
}

constexpr unsigned kDisturbedFlags = GUMBO_INSERTION_IMPLIED | GUMBO_INSERTION_CONVERTED_FROM_END_TAG
    | GUMBO_INSERTION_FROM_ISINDEX | GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT
    | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED | GUMBO_INSERTION_FOSTER_PARENTED;

bool isTextNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE;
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
    void onLoadedText(const RequestInfo& request, std::string source) override
    {
        if (auto document = m_document.lock())
            document->onScriptLoaded(request.url, std::move(source));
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
    // Which places hold a node: freed places wait in m_freeSlots.
    std::bitset<kCapacity> live;

    DomNode* at(std::size_t index) { return reinterpret_cast<DomNode*>(storage + index * sizeof(DomNode)); }
};

DomNode* DomDocument::makeNode(DomNode::Type type)
{
    std::uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        if (m_nodeBlocks.empty() || m_nodeBlocks.back()->used == NodeBlock::kCapacity)
            m_nodeBlocks.push_back(std::make_unique<NodeBlock>());
        NodeBlock& block = *m_nodeBlocks.back();
        slot = static_cast<std::uint32_t>((m_nodeBlocks.size() - 1) * NodeBlock::kCapacity + block.used++);
    }
    NodeBlock& block = *m_nodeBlocks[slot / NodeBlock::kCapacity];
    block.live.set(slot % NodeBlock::kCapacity);
    DomNode* node = new (block.at(slot % NodeBlock::kCapacity)) DomNode(type);
    node->m_slot = slot;
    ++m_liveNodes;
    return node;
}

void DomDocument::destroyNode(DomNode* node)
{
    if (node->m_releaseQueued) {
        // Freed before the queue was worked through: its place may hold a new node by then.
        auto queued = std::find(m_releaseLater.begin(), m_releaseLater.end(), node);
        if (queued != m_releaseLater.end())
            m_releaseLater.erase(queued);
    }
    const std::uint32_t slot = node->m_slot;
    node->~DomNode();
    m_nodeBlocks[slot / NodeBlock::kCapacity]->live.reset(slot % NodeBlock::kCapacity);
    m_freeSlots.push_back(slot);
    --m_liveNodes;
}

void DomDocument::freeNodes()
{
    for (auto& block : m_nodeBlocks) {
        for (std::size_t i = 0; i < block->used; ++i) {
            if (block->live.test(i))
                block->at(i)->~DomNode();
        }
    }
    m_nodeBlocks.clear();
    m_freeSlots.clear();
    m_freeSlots.shrink_to_fit();
    m_liveNodes = 0;
}

DomNode* DomDocument::unheldTop(DomNode* node) const
{
    // The document's own tree is held, whatever it holds: no walk up a deep page.
    if (node->connected())
        return nullptr;
    DomNode* top = node;
    while (top->parent())
        top = top->parent();
    if (top->wrappedBelow() || top->connected() || top == m_documentNode || top == m_root)
        return nullptr;
    return top;
}

void DomDocument::releaseIfUnheld(DomNode* node)
{
    if (m_closed || !node)
        return;
    DomNode* top = unheldTop(node);
    if (!top)
        return;
    if (!m_complete) {
        // The parse's entries point at nodes it carried, and it may put them back in the tree.
        if (!top->m_releaseQueued) {
            top->m_releaseQueued = true;
            m_releaseLater.push_back(top);
        }
        return;
    }
    freeTree(top);
}

void DomDocument::freeTree(DomNode* top)
{
    // A tree cut from the page may be deep: an explicit stack.
    std::vector<DomNode*> pending {top};
    while (!pending.empty()) {
        DomNode* node = pending.back();
        pending.pop_back();
        for (DomNode* child : node->m_children) {
            child->m_parent = nullptr;
            child->m_index = 0;
            // A tree is freed whole once none of it has a wrapper; the root element is the
            // document's whatever script did with it.
            if (!child->m_wrappedBelow && child != m_root) {
                pending.push_back(child);
            }
        }
        node->m_children.clear();
        destroyNode(node);
    }
}

void DomDocument::releaseQueued()
{
    if (m_closed)
        return;
    // Each node still without parent or wrapper is the top of a tree of its own, so no tree
    // freed here holds another: pick them all before freeing any.
    std::vector<DomNode*> queued;
    queued.swap(m_releaseLater);
    for (DomNode* node : queued)
        node->m_releaseQueued = false;
    // A queued node may have joined another tree since: what is freed is the top of its tree
    // now, once, if nothing holds that tree.
    std::vector<DomNode*> tops;
    for (DomNode* node : queued) {
        DomNode* top = unheldTop(node);
        if (top && !top->m_releaseQueued) {
            top->m_releaseQueued = true;
            tops.push_back(top);
        }
    }
    for (DomNode* top : tops) {
        top->m_releaseQueued = false;
        freeTree(top);
    }
}

DomNode* DomDocument::createElement(GumboTag tag)
{
    if (m_closed)
        return nullptr;
    DomNode* node = makeNode(DomNode::Type::Element);
    node->m_tag = tag;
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
    dropPieces();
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
    m_documentNode->m_connected = true;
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
    std::optional<std::string> source = std::move(m_pendingScriptSource);
    m_pendingScriptSource.reset();
    auto self = shared_from_this();
    runDownloaded(url, std::move(source));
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
    // Every wrapper loses its node; the closed flag keeps the nodes from being freed one by one
    // meanwhile.
    for (auto& block : m_nodeBlocks) {
        for (std::size_t i = 0; i < block->used; ++i) {
            if (!block->live.test(i))
                continue;
            DomNode* node = block->at(i);
            BoundObject* wrapper = node->wrapper();
            if (!wrapper)
                continue;
            node->setWrapper(nullptr);
            // The last reference may go here.
            if (s_wrapperDetach && s_wrapperDetach(wrapper))
                wrapper->release();
        }
    }
    m_releaseLater.clear();
    freeNodes();
    m_documentNode = nullptr;
    m_root = nullptr;
    dropPieces();
    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
    m_output = nullptr;
    m_cap.clear();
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
        std::uint32_t bound = m_frameEnds.empty() ? kNone : m_frameEnds.back().end;
        std::uint32_t index = kNone;
        if (DomNode* script = carryUntilScript(bound, &index)) {
            runScript(index, script);
            continue;
        }
        if (!m_frameEnds.empty()) {
            // The written text is parsed; the outer input goes on after it.
            const Frame frame = m_frameEnds.back();
            if (frame.end > m_cursor)
                m_cursor = frame.end;
            m_insertion = {};
            // After text that ends in text, more text would join it: only a whole parse places that.
            if (frame.alone && !frame.endsInText && m_cursor == frame.end)
                m_insertion = {true, frame.parent, frame.endPosition};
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
    if (spliceAlone(m_pending)) {
        m_pending.clear();
        return;
    }
    m_input.insert(m_cursor, m_pending);
    m_pending.clear();
    for (Frame& frame : m_frameEnds) {
        if (frame.end >= m_cursor)
            frame.end += length;
        // What follows the text is parsed again: where a piece ended is no longer known.
        frame.alone = false;
    }
    for (Entry& entry : m_entries) {
        if (entry.dom && entry.offset >= m_cursor && entry.node->type != GUMBO_NODE_DOCUMENT)
            entry.offset += length;
    }
    m_frameEnds.push_back({m_cursor + length, false, 0, {}, false});
    m_insertion = {};
    m_dirty = true;
}

bool DomDocument::spliceAlone(const std::string& text)
{
    if (!m_fragmentWrites || !m_insertion.known || m_dirty || !m_outputClean || !m_output || text.empty())
        return false;
    // Tokens that the page text on either side could complete: a line break split in two, a
    // character reference whose name goes on after the text.
    if (text.back() == '\r' || (text.front() == '\n' && m_cursor > 0 && m_input[m_cursor - 1] == '\r'))
        return false;
    std::size_t ampersand = text.rfind('&');
    if (ampersand != std::string::npos) {
        bool open = true;
        for (std::size_t i = ampersand + 1; i < text.size() && open; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            open = std::isalnum(c) || c == '#';
        }
        if (open)
            return false;
    }

    // The parent's chain decides how the tree builder would treat the text there.
    const GumboNode* parent = m_entries[m_insertion.parent].node;
    if (!isElementNode(parent) || parent->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    std::vector<bool> above(GUMBO_TAG_LAST + 1, false);
    bool inBody = false;
    std::uint32_t depth = 0;
    for (std::uint32_t at = m_insertion.parent; at != kNone; at = m_entries[at].parent) {
        const GumboNode* node = m_entries[at].node;
        if (node->type == GUMBO_NODE_DOCUMENT)
            break;
        ++depth;
        const GumboElement& element = node->v.element;
        if (!isElementNode(node) || element.tag_namespace != GUMBO_NAMESPACE_HTML || isOpaqueParent(element.tag))
            return false;
        inBody = inBody || element.tag == GUMBO_TAG_BODY;
        above[element.tag] = true;
    }
    // What would open past the depth cap there goes in by a whole parse, which applies the cap.
    if (!inBody || !DomDepthCap::fitsBelow(text, depth))
        return false;
    GumboTag parentTag = parent->v.element.tag;

    GumboOptions options = kGumboDefaultOptions;
    options.tab_stop = m_options.tab_stop;
    options.stop_on_first_error = true;
    options.max_errors = 1;
    options.fragment_context = parentTag;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    Source piece;
    piece.text = text;
    piece.output = gumbo_parse_with_options(&options, piece.text.data(), piece.text.size());
    struct Found {
        GumboNode* node;
        std::uint32_t parent;
        std::uint32_t depth;
    };
    std::vector<Found> found;
    // Any parse error (a stray end tag, an element left open, a bad character) may mean the
    // text reaches out of itself; so may a start tag that closes or reopens an element above.
    bool alone = piece.output && piece.output->root && piece.output->errors.length == 0;
    if (alone) {
        struct Visit {
            GumboNode* node;
            std::uint32_t parent;
        };
        const GumboVector& top = piece.output->root->v.element.children;
        std::vector<Visit> stack;
        for (unsigned i = top.length; i > 0; --i)
            stack.push_back({static_cast<GumboNode*>(top.data[i - 1]), kNone});
        while (alone && !stack.empty()) {
            Visit visit = stack.back();
            stack.pop_back();
            GumboNode* node = visit.node;
            auto index = static_cast<std::uint32_t>(found.size());
            std::uint32_t nodeDepth = (visit.parent == kNone ? depth : found[visit.parent].depth) + 1;
            found.push_back({node, visit.parent, nodeDepth});
            if (node->parse_flags & kDisturbedFlags)
                alone = false;
            if (isElementNode(node) && nodeDepth > DomDepthCap::kMaxDepth)
                alone = false;
            if (!isElementNode(node))
                continue;
            GumboTag tag = node->v.element.tag;
            if ((node->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) && !isVoidTag(tag))
                alone = false;
            if (switchesMode(tag) || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
                alone = false;
            if ((html::closesParagraph(tag) && above[GUMBO_TAG_P]) || (tag == GUMBO_TAG_LI && above[GUMBO_TAG_LI])
                || ((tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) && (above[GUMBO_TAG_DD] || above[GUMBO_TAG_DT]))
                || (html::isHeading(tag) && html::isHeading(parentTag)) || (tag == GUMBO_TAG_BUTTON && above[tag])
                || (html::isFormatting(tag) && above[tag])
                || ((tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) && parentTag == GUMBO_TAG_OPTION)
                || ((tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC || tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT)
                    && above[GUMBO_TAG_RUBY]))
                alone = false;
            const GumboVector& children = node->v.element.children;
            for (unsigned i = children.length; i > 0; --i)
                stack.push_back({static_cast<GumboNode*>(children.data[i - 1]), index});
        }
    }
    if (!alone || found.empty()) {
        if (piece.output)
            gumbo_destroy_output(&options, piece.output);
        return false;
    }

    auto length = static_cast<std::uint32_t>(text.size());
    m_input.insert(m_cursor, text);
    DomSourcePosition start = m_insertion.position;
    DomSourcePosition end = positionAfter(start, m_cursor, m_cursor + length);
    // Everything not yet in the tree lies after the splice and moves by it.
    m_shiftOffset.push_back(m_shiftOffset.back() + length);
    m_shiftLine.push_back(m_shiftLine.back() + (end.line - start.line));
    for (Frame& frame : m_frameEnds) {
        if (frame.end < m_cursor)
            continue;
        frame.end += length;
        frame.endPosition.offset += length;
        frame.endPosition.line += end.line - start.line;
    }
    piece.baseOffset = m_cursor;
    piece.baseLine = start.line - 1;
    piece.baseColumn = start.column - 1;
    piece.epoch = static_cast<std::uint32_t>(m_shiftOffset.size() - 1);
    auto source = static_cast<std::uint32_t>(m_sources.size());
    m_sources.push_back(std::move(piece));

    auto base = static_cast<std::uint32_t>(m_entries.size());
    std::uint32_t successor = m_next;
    std::vector<std::uint32_t> lastChild(found.size(), kNone);
    std::uint32_t lastTop = kNone;
    for (std::uint32_t i = 0; i < found.size(); ++i) {
        std::uint32_t parentIndex = found[i].parent == kNone ? m_insertion.parent : base + found[i].parent;
        m_entries.push_back({found[i].node, parentIndex, kNone, startOffsetOf(found[i].node) + m_cursor, nullptr,
                             base + i + 1, source});
        std::uint32_t* previous = found[i].parent == kNone ? &lastTop : &lastChild[found[i].parent];
        if (*previous != kNone)
            m_entries[*previous].nextSibling = base + i;
        *previous = base + i;
    }
    m_entries.back().next = successor;
    bool endsInText = isTextNode(m_entries[lastTop].node);
    // Text at the end of the piece and the page text after it are one text, as in one parse.
    if (endsInText && successor != kNone) {
        const Entry& after = m_entries[successor];
        if (!after.dom && isTextNode(after.node) && after.parent == m_insertion.parent
            && currentOffset(successor) == m_cursor + length) {
            const GumboNode* joined = m_entries[lastTop].node;
            bool whitespace = joined->type == GUMBO_NODE_WHITESPACE && after.node->type == GUMBO_NODE_WHITESPACE;
            m_joinedText[lastTop] = {std::string(joined->v.text.text) + after.node->v.text.text, whitespace};
            m_entries.back().next = after.next;
        }
    }
    m_next = base;
    m_frameEnds.push_back({m_cursor + length, true, m_insertion.parent, end, endsInText});
    m_insertion = {};
    return true;
}

void DomDocument::dropPieces()
{
    for (std::size_t i = 1; i < m_sources.size(); ++i) {
        if (m_sources[i].output)
            gumbo_destroy_output(&kGumboDefaultOptions, m_sources[i].output);
    }
    m_sources.clear();
    m_sources.emplace_back();
    m_shiftOffset.assign(1, 0);
    m_shiftLine.assign(1, 0);
    m_joinedText.clear();
}

std::uint32_t DomDocument::currentOffset(std::uint32_t index) const
{
    const Entry& entry = m_entries[index];
    if (entry.dom || entry.node->type == GUMBO_NODE_DOCUMENT)
        return entry.offset;
    return entry.offset + (m_shiftOffset.back() - m_shiftOffset[m_sources[entry.source].epoch]);
}

DomSourcePosition DomDocument::currentPosition(const Entry& entry, const GumboSourcePosition& position) const
{
    const Source& source = m_sources[entry.source];
    // The page's output was parsed from the text with the depth cap's end tags in it.
    DomSourcePosition at = positionOf(entry.source == 0 ? m_cap.toPage(position) : position);
    // The first line of a piece continues the line it went into.
    if (entry.source != 0 && at.line == 1)
        at.column += source.baseColumn;
    at.line += source.baseLine + (m_shiftLine.back() - m_shiftLine[source.epoch]);
    at.offset += source.baseOffset + (m_shiftOffset.back() - m_shiftOffset[source.epoch]);
    return at;
}

std::uint32_t DomDocument::scriptEnd(std::uint32_t index) const
{
    const Entry& entry = m_entries[index];
    return currentPosition(entry, entry.node->v.element.end_pos).offset
        + static_cast<std::uint32_t>(entry.node->v.element.original_end_tag.length);
}

DomSourcePosition DomDocument::positionAfter(DomSourcePosition position, std::uint32_t from, std::uint32_t to) const
{
    // As the parser counts: a line break (CR LF as one) starts line + 1 at column 1, a tab
    // goes to the next stop, other characters count once however many bytes they take.
    for (std::uint32_t at = from; at < to && at < m_input.size(); ++at) {
        auto c = static_cast<unsigned char>(m_input[at]);
        if (c == '\r' && at + 1 < to && m_input[at + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r') {
            ++position.line;
            position.column = 1;
        } else if (c == '\t') {
            std::uint32_t stop = static_cast<std::uint32_t>(m_options.tab_stop);
            position.column = (position.column / stop + 1) * stop;
        } else if ((c & 0xc0) != 0x80) {
            ++position.column;
        }
    }
    position.offset = to;
    return position;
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

    dropPieces();
    if (m_output)
        gumbo_destroy_output(&m_options, m_output);
    m_cap.scan(m_input);
    std::string_view parsed = m_cap.text(m_input);
    m_output = gumbo_parse_with_options(&m_options, parsed.data(), parsed.size());
    if (!m_cap.confirmedBy(m_output)) {
        // The scan misread the page: it is parsed as it stands, however deep.
        gumbo_destroy_output(&m_options, m_output);
        m_cap.clear();
        m_output = gumbo_parse_with_options(&m_options, m_input.data(), m_input.size());
    }
    ++m_fullParses;
    m_dirty = false;
    m_insertion = {};
    for (Frame& frame : m_frameEnds)
        frame.alone = false;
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
    m_outputClean = false;
    if (!m_output || !m_output->document)
        return;
    bool clean = true;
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
        m_entries.push_back(
            {visit.node, visit.parent, kNone, m_cap.toPageOffset(startOffsetOf(visit.node)), nullptr, index + 1, 0});
        lastChild.push_back(kNone);
        // A formatting element closed by another element's end tag is reopened by the text after
        // it: a piece written later would be parsed into the reopened element.
        unsigned flags = visit.node->parse_flags;
        if (flags & (kDisturbedFlags & ~GUMBO_INSERTION_IMPLIED))
            clean = false;
        if (isElementNode(visit.node)) {
            const GumboElement& element = visit.node->v.element;
            if (element.tag == GUMBO_TAG_FRAMESET
                || (html::isFormatting(element.tag) && (flags & GUMBO_INSERTION_IMPLICIT_END_TAG)
                    && m_cap.toPageOffset(element.end_pos.offset) < m_input.size()))
                clean = false;
        }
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
    m_entries.back().next = kNone;
    m_outputClean = clean;
}

DomNode* DomDocument::carryUntilScript(std::uint32_t bound, std::uint32_t* scriptIndex)
{
    while (m_next != kNone) {
        const Entry& entry = m_entries[m_next];
        if (entry.dom) {
            m_next = entry.next;
            continue;
        }
        if (currentOffset(m_next) >= bound)
            return nullptr;
        bool script = isScriptElement(entry.node);
        // A script whose end tag lies past the written text waits for the text after it.
        if (script && scriptEnd(m_next) > bound)
            return nullptr;
        std::uint32_t index = m_next;
        m_next = entry.next;
        carry(index);
        if (!script)
            continue;
        // The script's content, so that it can run. A piece's entries come after the page's,
        // so an index above the script's is still how its content is told.
        while (m_next != kNone) {
            std::uint32_t ancestor = m_entries[m_next].parent;
            while (ancestor != kNone && ancestor > index)
                ancestor = m_entries[ancestor].parent;
            if (ancestor != index)
                break;
            if (!m_entries[m_next].dom)
                carry(m_next);
            m_next = m_entries[m_next].next;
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
    auto joined = m_joinedText.find(index);
    DomNode::Type type = typeOf(source->type);
    if (joined != m_joinedText.end())
        type = joined->second.whitespace ? DomNode::Type::Whitespace : DomNode::Type::Text;
    DomNode* node = makeNode(type);
    node->m_parseFlags = static_cast<std::uint32_t>(source->parse_flags);
    if (isElementNode(source)) {
        const GumboElement& element = source->v.element;
        // The page gives it no end tag: it was closed where the next element went in beside it.
        if (entry.source == 0 && m_cap.closedByCap(element))
            node->m_parseFlags |= GUMBO_INSERTION_IMPLICIT_END_TAG;
        node->m_tag = element.tag;
        node->m_namespace = element.tag_namespace;
        node->m_start = currentPosition(entry, element.start_pos);
        node->m_end = currentPosition(entry, element.end_pos);
        node->m_children.reserve(element.children.length);
        node->m_attributes.reserve(element.attributes.length);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            node->m_attributes.push_back({attribute->name, attribute->value});
        }
    } else {
        node->m_text = joined != m_joinedText.end() ? joined->second.text : source->v.text.text;
        node->m_start = currentPosition(entry, source->v.text.start_pos);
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
    entry.offset = currentOffset(index);
    entry.dom = node;
}

void DomDocument::runScript(std::uint32_t index, DomNode* script)
{
    script->m_scriptStarted = true;
    const Entry& entry = m_entries[index];
    const GumboNode* source = entry.node;
    std::uint32_t end = scriptEnd(index);
    if (end > m_cursor)
        m_cursor = end;
    // A script cut off by the end of the input is not run, as in a browser.
    if (source->v.element.original_end_tag.length == 0)
        return;
    m_insertion = {};
    if (m_outputClean && m_cursor == end) {
        DomSourcePosition endTag = currentPosition(entry, source->v.element.end_pos);
        m_insertion = {true, entry.parent, positionAfter(endTag, endTag.offset, end)};
    }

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
        std::optional<std::string> source = std::move(m_syncSource);
        m_syncSource.reset();
        if (answer == SyncAnswer::Loaded && m_started) {
            runDownloaded(m_syncUrl, std::move(source));
        } else if (answer == SyncAnswer::Loaded) {
            m_pendingScriptUrl = m_syncUrl;
            m_pendingScriptSource = std::move(source);
        }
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

void DomDocument::runDownloaded(const std::string& url, std::optional<std::string> source)
{
    m_paused = false;
    if (!m_host)
        return;
    if (source)
        m_host->evaluate(source->c_str(), url.c_str(), 0);
    else
        m_host->runScriptFile(url.c_str());
}

void DomDocument::onScriptLoaded(const std::string& url, std::optional<std::string> source)
{
    if (m_closed || m_complete)
        return;
    if (m_inLoadScript) {
        m_syncAnswer = SyncAnswer::Loaded;
        m_syncUrl = url;
        m_syncSource = std::move(source);
        return;
    }
    if (!m_started) {
        // Runs at start; the parse waits until then.
        m_pendingScriptUrl = url;
        m_pendingScriptSource = std::move(source);
        return;
    }
    auto self = shared_from_this();
    runDownloaded(url, std::move(source));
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
    m_cap.clear();
    dropPieces();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_frameEnds.clear();
    if (!m_releaseLater.empty()) {
        // The script step that finished the parse may still stand below this call with a node
        // of its own: free them on their own. Without a task pool they wait for the close.
        AsyncTaskSystem::runOnMainThread([weak = weak_from_this()] {
            if (auto document = weak.lock())
                document->releaseQueued();
        });
    }
    if (m_host)
        m_host->onHtmlLoaded();
}

} // namespace ostrel
