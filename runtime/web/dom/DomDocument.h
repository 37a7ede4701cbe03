#pragma once

// The state of one page document: its input, its tree, and the parse that
// stops at each script to run it, as a browser does.
//
// The HTML parser only parses whole texts, so the document keeps its own tree
// and drives the parser over its input: it parses the input, carries into its
// tree the nodes that are new and lie before the end of the next script
// element, runs that script, and goes on. Text written by scripts is spliced
// into the input where the parse stands and the input is parsed again; the
// nodes already in the tree are matched by their source offsets and kept.
// Without writes the page is parsed once. Most written text is a piece that
// opens and closes its own elements where the parse stands in a body; such a
// piece leaves the parse of what follows unchanged, so it is parsed alone, in
// the context of its parent, and its nodes go in between those of the page
// output already made. The continuation is a loop, so a page of thousands of
// scripts does not deepen the stack.
//
// No element goes deeper than DomDepthCap::kMaxDepth: past that depth an element
// goes in beside the deepest open one, as in a browser, so that a page of
// endless unclosed elements parses in time and memory in step with its length.
//
// Re-entered from scripts: a script may write and query while the parse waits
// in its script step. Main thread only.

#include "runtime/web/dom/DomDepthCap.h"
#include "runtime/web/dom/DomNode.h"

#include <gumbo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class BoundObject;
class DomParserHost;

class DomDocument : public std::enable_shared_from_this<DomDocument> {
public:
    DomDocument();
    ~DomDocument();
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    // Parses `text` (UTF-8), the page loaded from `url`, running its scripts until the first
    // download or the end. A document begins once.
    void begin(DomParserHost* host, const std::string& url, std::string text);
    // The built-in start-up scripts have run: a script downloaded before now runs now.
    void start();
    // Appends the text (up to its first NUL) to the written text; parsed when the parse next
    // resumes, or when the document is read. Dropped once the document is complete.
    void write(const char* text);
    // Before a read of the tree: parses written text up to its end (running its scripts).
    void flush();
    // Detaches every wrapper, frees every node and stops the parse for good.
    void close();

    // A new element outside the tree: HTML namespace, no children, no attributes. The caller
    // gives it a wrapper, which keeps it (releaseIfUnheld).
    DomNode* createElement(GumboTag tag);

    // Null before the parse reached them.
    DomNode* documentNode() const { return m_documentNode; }
    // The doctype as the page gave it (empty texts when it gave none).
    bool hasDoctype() const { return m_hasDoctype; }
    const std::string& doctypeName() const { return m_doctypeName; }
    const std::string& publicIdentifier() const { return m_publicIdentifier; }
    const std::string& systemIdentifier() const { return m_systemIdentifier; }
    DomNode* rootElement() const { return m_root; }
    // After the flush: the node is the root element or lies below it.
    bool isInDocument(const DomNode* node);
    // After a node lost its parent or its wrapper, or a node below it did: a tree cut from the
    // document none of whose nodes has a wrapper is out of everyone's reach, and goes whole. The
    // document node and the root element stay. While the parse runs it holds nodes of its own,
    // so until it is over such trees wait for it.
    void releaseIfUnheld(DomNode* node);
    // Nodes the document keeps: in its tree, in trees cut from it, and waiting to be freed.
    std::size_t nodeCount() const { return m_liveNodes; }
    // How the node classes cut a wrapper's tie to its node at close; true when the document
    // still held its reference of the wrapper, which the close then drops.
    using WrapperDetach = bool (*)(BoundObject* wrapper);
    static void setWrapperDetach(WrapperDetach detach);

    const std::string& url() const { return m_url; }
    bool begun() const { return m_begun; }
    bool started() const { return m_started; }
    bool complete() const { return m_complete; }
    // Waiting for a script download.
    bool paused() const { return m_paused; }
    bool hasPendingText() const { return m_hasPending; }
    // Whole parses of the input so far: one for the page, one more for each written text
    // that could not be parsed alone.
    std::uint32_t fullParseCount() const { return m_fullParses; }
    // Off: every written text makes a whole parse. For comparing the two ways.
    void setFragmentWrites(bool enabled) { m_fragmentWrites = enabled; }

private:
    friend class DocumentScriptLoader;

    // One node of the parser's output in document order, with the tree node it became.
    struct Entry {
        GumboNode* node;
        std::uint32_t parent;
        std::uint32_t nextSibling;
        // Where the node starts in the input. Once the node is in the tree it is kept in step
        // with the splices; before that it is as its source gave it (see Source).
        std::uint32_t offset;
        DomNode* dom;
        // The entry after this one in document order.
        std::uint32_t next;
        // Index into m_sources.
        std::uint32_t source;
    };
    // A parser output the entries come from: the page's (0), or a written piece parsed
    // alone. Its positions move by the splices made after it (m_shiftOffset, m_shiftLine from
    // `epoch` on); a piece's also by where it went in.
    struct Source {
        GumboOutput* output = nullptr;
        std::string text;
        std::uint32_t baseOffset = 0;
        std::uint32_t baseLine = 0;
        std::uint32_t baseColumn = 0;
        std::uint32_t epoch = 0;
    };
    // One written text being parsed. A piece parsed alone knows where the parse stands at
    // its end, so text written there may be parsed alone too.
    struct Frame {
        std::uint32_t end;
        bool alone = false;
        std::uint32_t parent = 0;
        DomSourcePosition endPosition;
        bool endsInText = false;
    };
    // Where written text would go: after the last entry passed, as a child of `parent`.
    struct Insertion {
        bool known = false;
        std::uint32_t parent = 0;
        DomSourcePosition position;
    };
    enum class SyncAnswer { None, Loaded, Failed };
    // Nodes are made in blocks: a page has tens of thousands of them, and one allocation each
    // cost more than the parse itself.
    struct NodeBlock;

    DomNode* makeNode(DomNode::Type type);
    void destroyNode(DomNode* node);
    // The top of `node`'s tree when nothing holds that tree, else null.
    DomNode* unheldTop(DomNode* node) const;
    void freeTree(DomNode* top);
    void releaseQueued();
    void freeNodes();

    void run(bool continuation);
    void splicePending();
    // Parses the text alone and puts its entries before m_next; false when the text is no
    // piece of its own there, and nothing changed.
    bool spliceAlone(const std::string& text);
    void dropPieces();
    void reparse();
    void flatten();
    std::uint32_t currentOffset(std::uint32_t index) const;
    DomSourcePosition currentPosition(const Entry& entry, const GumboSourcePosition& position) const;
    std::uint32_t scriptEnd(std::uint32_t index) const;
    DomSourcePosition positionAfter(DomSourcePosition position, std::uint32_t from, std::uint32_t to) const;
    // Carries entries into the tree until a new script element, which is returned with its
    // content carried and its entry index, or until `bound`, or the end of the output.
    DomNode* carryUntilScript(std::uint32_t bound, std::uint32_t* scriptIndex);
    void carry(std::uint32_t index);
    void runScript(std::uint32_t index, DomNode* script);
    // `source`: the script's text when it arrived in memory, not in its file.
    void runDownloaded(const std::string& url, std::optional<std::string> source = std::nullopt);
    void finish();
    void onScriptLoaded(const std::string& url, std::optional<std::string> source = std::nullopt);
    void onScriptFailed();

    DomParserHost* m_host = nullptr;
    std::string m_url;
    std::string m_input;
    GumboOptions m_options;
    GumboOutput* m_output = nullptr;
    // The end tags the depth cap put into the text m_output was parsed from.
    DomDepthCap m_cap;
    std::vector<Entry> m_entries;
    // Entries before it are in the tree.
    std::uint32_t m_next = 0;
    // The input changed since m_output was made.
    bool m_dirty = false;
    // Where written text goes into the input: just after what the parse has taken in.
    std::uint32_t m_cursor = 0;
    // The written texts being parsed, innermost last.
    std::vector<Frame> m_frameEnds;
    std::vector<Source> m_sources;
    // Offsets and lines added by the pieces spliced since the last whole parse, summed.
    std::vector<std::uint32_t> m_shiftOffset;
    std::vector<std::uint32_t> m_shiftLine;
    // A piece's last text node that took in the page text after it, by entry.
    struct JoinedText {
        std::string text;
        bool whitespace;
    };
    std::unordered_map<std::uint32_t, JoinedText> m_joinedText;
    Insertion m_insertion;
    // The page output has nothing a piece's parse could disturb: no moved, cloned or
    // reconstructed nodes, no formatting element closed by another's end tag, no frameset.
    bool m_outputClean = false;
    bool m_fragmentWrites = true;
    std::uint32_t m_fullParses = 0;
    std::string m_pending;
    bool m_hasPending = false;
    std::string m_pendingScriptUrl;
    std::optional<std::string> m_pendingScriptSource;
    DomNode* m_documentNode = nullptr;
    DomNode* m_root = nullptr;
    std::vector<std::unique_ptr<NodeBlock>> m_nodeBlocks;
    // Places of freed nodes, taken again before a block grows.
    std::vector<std::uint32_t> m_freeSlots;
    std::size_t m_liveNodes = 0;
    // Nodes that lost their last holder while the parse ran.
    std::vector<DomNode*> m_releaseLater;
    bool m_hasDoctype = false;
    std::string m_doctypeName;
    std::string m_publicIdentifier;
    std::string m_systemIdentifier;
    bool m_begun = false;
    bool m_started = false;
    bool m_paused = false;
    bool m_complete = false;
    bool m_closed = false;
    // A download that answers inside loadScript is finished by the loop, not by a nested parse.
    bool m_inLoadScript = false;
    SyncAnswer m_syncAnswer = SyncAnswer::None;
    std::string m_syncUrl;
    std::optional<std::string> m_syncSource;
};

} // namespace ostrel
