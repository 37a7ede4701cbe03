/*
 * Walks HTML text once, without building a tree, and follows which elements are open to find where
 * nesting would pass DomDepthCap::kMaxDepth. scanDepth runs a Scanner, whose loop goes from one
 * '<' to the next, reads the tag there and hands it to the start or end tag rules, which push and
 * pop the stack of open elements. The rules are told from that stack, so a pop can change how the
 * same tag is treated when it is tried again. Ordinary elements go through insert, which notes a
 * cut for a page or stops with an overflow for text meant to go below another element.
 */
#include "runtime/web/dom/DomDepthScanner.h"

#include "platform/foundation/AsciiCase.h"
#include "runtime/web/dom/DomDepthCap.h"
#include "runtime/web/dom/HtmlTagSets.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

using namespace html;

constexpr std::size_t kNpos = std::string_view::npos;
// Works as a floor mark: an entry with this start ends every scope, ends the search for the mode
// and cannot be closed by the cap.
constexpr std::uint32_t kNoStart = std::numeric_limits<std::uint32_t>::max();

// Which set of rules an element belongs to. The same tag value can mean different things: title is
// an integration point in Svg but not in Html.
enum class Space : std::uint8_t { Html, Svg, MathMl };

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// ASCII letters only. This decides whether '<' opens a tag: "<b" does, while "<3" stays text.
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first test keeps the subtraction from wrapping around and substr from throwing when at lies
// past the end.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    return at <= text.size() && text.size() - at >= prefix.size()
        && platform::equalsIgnoringAsciiCase(text.substr(at, prefix.size()), prefix);
}

// Where the tree builder is, told from the open elements as it does when it resets its mode.
enum class Mode { Body, Table, TableBody, Row, Cell, Caption, ColumnGroup, Select };

// An entry of the open-element stack. The depth is stored, not told from the index: a
// foster-parented element stands above the table parts in the stack yet has the table's own depth,
// and removing a form leaves the depths above it as they were.
struct Open {
    GumboTag tag;
    Space space;
    // Unknown tags share one tag value, so their end tags are matched by this name; a cut also
    // takes it for the end tag to put in.
    std::string_view name;
    std::uint32_t depth;
    // Where its start tag begins; kNoStart for the elements the scan starts with.
    std::uint32_t start;

    // The namespace has to match as well, since an a element inside svg carries the same tag value
    // as an HTML one.
    bool is(GumboTag html) const { return space == Space::Html && tag == html; }
    // Elements that take table parts as children; other content met directly in them is
    // foster-parented. Cells and captions are left out because they hold ordinary content.
    bool isTableish() const
    {
        return space == Space::Html && (tag == GUMBO_TAG_TABLE || isTableSection(tag) || tag == GUMBO_TAG_TR);
    }
    // SVG elements whose content follows the HTML rules again.
    bool isHtmlIntegrationPoint() const
    {
        return space == Space::Svg
            && (tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE);
    }
    // The MathML counterpart, with two exceptions: startTag keeps mglyph and malignmark in MathML
    // even here.
    bool isTextIntegrationPoint() const
    {
        return space == Space::MathMl
            && (tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN || tag == GUMBO_TAG_MS
                || tag == GUMBO_TAG_MTEXT);
    }
    // Special elements stop the searches that go down the stack by name. With an unknown element
    // foo open and a button open inside it, the end tag of foo meets the button first and closes
    // nothing. Entries the scan starts with count as special, so such a search cannot pass them.
    bool isSpecial() const
    {
        if (start == kNoStart)
            return true;
        if (space == Space::MathMl)
            return isTextIntegrationPoint() || tag == GUMBO_TAG_ANNOTATION_XML;
        if (space == Space::Svg)
            return isHtmlIntegrationPoint();
        switch (tag) {
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            return true;
        default:
            return closesParagraph(tag) || isVoid(tag) || isRawText(tag);
        }
    }
};

// How far down the stack a search may look. Button stops at a button in addition to the Default
// stops, ListItem at ol and ul, and Table stops at little more than html, table and template.
enum class Scope { Default, Button, ListItem, Table };

bool endsScope(const Open& open, Scope scope)
{
    // Keeps each scoped search from reaching an element the text itself did not open.
    if (open.start == kNoStart)
        return true;
    // In table scope foreign elements are passed over, so the end tag of a table still closes it
    // when an svg is left open inside.
    if (open.space != Space::Html)
        return scope != Scope::Table
            && (open.isHtmlIntegrationPoint() || open.isTextIntegrationPoint() || open.tag == GUMBO_TAG_ANNOTATION_XML);
    switch (open.tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TEMPLATE:
        return true;
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
        return scope != Scope::Table;
    case GUMBO_TAG_BUTTON:
        return scope == Scope::Button;
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
        return scope == Scope::ListItem;
    default:
        return false;
    }
}

// What the rules need of one tag. The name is a view into the scanned text, and start is the
// offset of its '<', where a cut before this element would go.
struct Token {
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    std::string_view name;
    std::uint32_t start = 0;
    bool selfClosing = false;
    // A `font` with one of the attributes that take it out of foreign content.
    bool fontOutOfForeign = false;
};

// One pass over a text, following the open elements and noting where an end tag goes in.
class Scanner {
public:
    using Cut = DomDepthCut;

    // A page: the scan starts in its body. Otherwise the text goes below an element `depth`
    // deep, and the scan stops at the first element that would open past the cap.
    Scanner(std::string_view text, bool page, std::uint32_t depth)
        : m_text(text)
        , m_page(page)
    {
        // Both count as open from the outset, whether or not the page writes their tags;
        // bodyStartTag drops those tags later. The first element in the body thus gets depth 3.
        if (page) {
            m_open.push_back({GUMBO_TAG_HTML, Space::Html, "html", 1, kNoStart});
            m_open.push_back({GUMBO_TAG_BODY, Space::Html, "body", 2, kNoStart});
        } else {
            // One entry stands for the parent, with a tag value no tag in the text is read as.
            // With a depth of 510, the first element gets 511, its child 512, and one more level
            // overflows.
            m_open.push_back({GUMBO_TAG_LAST, Space::Html, {}, depth, kNoStart});
        }
    }

    // Text between tags does not change the depth, so it is skipped by searching for '<'. Each
    // branch moves m_at past what it handled, which is what makes the loop end; a start tag may
    // move it further, over raw text.
    void run()
    {
        while (!m_stopped && m_at < m_text.size()) {
            std::size_t lt = m_text.find('<', m_at);
            if (lt == kNpos)
                return;
            m_at = lt;
            // A '<' that ends the text gets a null character here, falls to the last branch and is
            // stepped over as text.
            char next = lt + 1 < m_text.size() ? m_text[lt + 1] : '\0';
            if (next == '!') {
                markupDeclaration();
            } else if (next == '?') {
                skipPast(">");
            } else if (next == '/') {
                if (lt + 2 < m_text.size() && isAlpha(m_text[lt + 2])) {
                    Token token;
                    if (!readTag(&token, true))
                        return;
                    endTag(token);
                } else {
                    // "</>" is dropped; anything else is a bogus comment up to the next '>'.
                    skipPast(">");
                }
            } else if (isAlpha(next)) {
                Token token;
                if (!readTag(&token, false))
                    return;
                startTag(token);
            } else {
                // A '<' before a space or digit is plain text; stepping by one character lets a
                // '<' right after it still begin a tag.
                m_at = lt + 1;
            }
        }
    }

    const std::vector<Cut>& cuts() const { return m_cuts; }
    bool overflowed() const { return m_overflowed; }

private:
    const Open& current() const { return m_open.back(); }

    // The search starts at m_at, which still stands on the '<'. Without the end mark the rest of
    // the text is taken as skipped, which ends the run.
    void skipPast(std::string_view end)
    {
        std::size_t found = m_text.find(end, m_at);
        m_at = found == kNpos ? m_text.size() : found + end.size();
    }

    void markupDeclaration()
    {
        if (m_text.compare(m_at, 4, "<!--") == 0) {
            // The four characters just matched lie before this offset, so it is at most the text's
            // size and compare does not throw; near the end compare takes a shorter piece, which
            // does not match.
            std::size_t at = m_at + 4;
            // "<!-->" and "<!--->" are whole comments.
            if (m_text.compare(at, 1, ">") == 0) {
                m_at = at + 1;
                return;
            }
            if (m_text.compare(at, 2, "->") == 0) {
                m_at = at + 2;
                return;
            }
            for (;;) {
                std::size_t dashes = m_text.find("--", at);
                if (dashes == kNpos) {
                    m_at = m_text.size();
                    return;
                }
                if (m_text.compare(dashes + 2, 1, ">") == 0) {
                    m_at = dashes + 3;
                    return;
                }
                // A comment also ends at two dashes followed by "!>".
                if (m_text.compare(dashes + 2, 2, "!>") == 0) {
                    m_at = dashes + 4;
                    return;
                }
                // Moves on by one, not two, so that "--->" ends the comment: the first pair is
                // followed by a dash, and the pair beginning at the second dash is followed by
                // '>'.
                at = dashes + 1;
            }
        }
        // CDATA sections exist in foreign content only. In HTML the same text is a bogus comment
        // that ends at the first '>', so a tag further inside it would count.
        if (current().space != Space::Html && m_text.compare(m_at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
            return;
        }
        // A doctype, or a bogus comment.
        skipPast(">");
    }

    // Reads a tag from m_at; false when the text ends inside it (the tokenizer drops it).
    bool readTag(Token* token, bool end)
    {
        std::size_t at = m_at + (end ? 2 : 1);
        std::size_t nameStart = at;
        // A slash ends the name, so "<br/>" reads as br.
        while (at < m_text.size() && !isSpace(m_text[at]) && m_text[at] != '/' && m_text[at] != '>')
            ++at;
        token->start = static_cast<std::uint32_t>(m_at);
        token->name = m_text.substr(nameStart, at - nameStart);
        // Names the parser does not know become GUMBO_TAG_UNKNOWN.
        token->tag = gumbo_tagn_enum(token->name.data(), static_cast<unsigned>(token->name.size()));
        for (;;) {
            if (at >= m_text.size())
                return false;
            char c = m_text[at];
            if (c == '>') {
                m_at = at + 1;
                return true;
            }
            if (c == '/') {
                // A slash marks self-closing only right before '>'; anywhere else it just
                // separates attributes. The HTML rules pay no heed to the mark, so a self-closing
                // div still opens, while foreign elements, svg and math honour it.
                if (at + 1 < m_text.size() && m_text[at + 1] == '>') {
                    token->selfClosing = true;
                    m_at = at + 2;
                    return true;
                }
                ++at;
                continue;
            }
            if (isSpace(c)) {
                ++at;
                continue;
            }
            // An attribute: a name (which may begin with '='), then perhaps a value.
            std::size_t attributeStart = at++;
            while (at < m_text.size() && !isSpace(m_text[at]) && m_text[at] != '/' && m_text[at] != '>'
                   && m_text[at] != '=')
                ++at;
            std::string_view attribute = m_text.substr(attributeStart, at - attributeStart);
            if (token->tag == GUMBO_TAG_FONT
                && (platform::equalsIgnoringAsciiCase(attribute, "color")
                    || platform::equalsIgnoringAsciiCase(attribute, "face")
                    || platform::equalsIgnoringAsciiCase(attribute, "size")))
                token->fontOutOfForeign = true;
            while (at < m_text.size() && isSpace(m_text[at]))
                ++at;
            // An attribute without a value. The character standing here, perhaps the closing '>',
            // is handled at the top of the loop.
            if (at >= m_text.size() || m_text[at] != '=')
                continue;
            ++at;
            while (at < m_text.size() && isSpace(m_text[at]))
                ++at;
            if (at >= m_text.size())
                return false;
            // A quoted value is jumped over whole, so a '>' inside it does not end the tag.
            char quote = m_text[at];
            if (quote == '"' || quote == '\'') {
                std::size_t close = m_text.find(quote, at + 1);
                if (close == kNpos)
                    return false;
                at = close + 1;
                continue;
            }
            // An unquoted value takes slashes with it: in "<g id=x/>" the value is "x/" and the
            // tag is not self-closing.
            while (at < m_text.size() && !isSpace(m_text[at]) && m_text[at] != '>')
                ++at;
        }
    }

    // The content of a raw-text element is text up to its own end tag, which goes too.
    void skipRawText(std::string_view name)
    {
        // Markup inside such content opens nothing, so it must not reach the tag rules. Without an
        // end tag the rest of the text is content.
        for (std::size_t at = m_at;;) {
            std::size_t lt = m_text.find("</", at);
            if (lt == kNpos) {
                m_at = m_text.size();
                return;
            }
            // The character after the name has to end it: "</scripts>" does not close a script.
            std::size_t after = lt + 2 + name.size();
            if (startsWithIgnoringCase(m_text, lt + 2, name)
                && (after >= m_text.size() || isSpace(m_text[after]) || m_text[after] == '/' || m_text[after] == '>')) {
                // The end tag is read as a tag, so that attributes on it are skipped as well; if
                // the text ends inside it, nothing is left to scan.
                m_at = lt;
                Token end;
                if (!readTag(&end, true))
                    m_at = m_text.size();
                return;
            }
            at = lt + 2;
        }
    }

    // Worked out anew from the stack at each call, so there is no stored mode to bring up to date
    // after a pop. The innermost deciding element wins: table, tbody, tr, td, div gives Cell,
    // since a div decides nothing, and a table opened in that div gives Table.
    Mode mode() const
    {
        for (std::size_t i = m_open.size(); i-- > 0;) {
            const Open& open = m_open[i];
            if (open.start == kNoStart)
                return Mode::Body;
            if (open.space != Space::Html)
                continue;
            switch (open.tag) {
            case GUMBO_TAG_SELECT:
                return Mode::Select;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                return Mode::Cell;
            case GUMBO_TAG_TR:
                return Mode::Row;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                return Mode::TableBody;
            case GUMBO_TAG_CAPTION:
                return Mode::Caption;
            case GUMBO_TAG_COLGROUP:
                return Mode::ColumnGroup;
            case GUMBO_TAG_TABLE:
                return Mode::Table;
            case GUMBO_TAG_TEMPLATE:
            case GUMBO_TAG_HTML:
            case GUMBO_TAG_BODY:
                return Mode::Body;
            default:
                break;
            }
        }
        return Mode::Body;
    }

    // The index of the nearest open element that `match` accepts, when nothing of `scope`
    // stands between; otherwise kNpos.
    template<typename Match>
    std::size_t inScope(Match match, Scope scope) const
    {
        // The match is tried before the scope check, so an element that itself ends the scope can
        // be found, as a table is by its own end tag.
        for (std::size_t i = m_open.size(); i-- > 0;) {
            if (match(m_open[i]))
                return i;
            if (endsScope(m_open[i], scope))
                return kNpos;
        }
        return kNpos;
    }
    std::size_t inScope(GumboTag tag, Scope scope = Scope::Default) const
    {
        return inScope([tag](const Open& open) { return open.is(tag); }, scope);
    }

    // Closes the element at the index and everything opened after it. Doing nothing for kNpos lets
    // callers pass a search result straight in, and keeping index 0 means current() has an entry
    // to return.
    void popTo(std::size_t index)
    {
        if (index != kNpos && index > 0)
            m_open.resize(index);
    }
    // Closes elements whose end tags may be left out, from the top down, stopping at the first one
    // not in the list.
    void popWhile(std::initializer_list<GumboTag> tags)
    {
        while (m_open.size() > 1 && current().space == Space::Html
               && std::find(tags.begin(), tags.end(), current().tag) != tags.end())
            m_open.pop_back();
    }
    // Takes along whatever is still open inside the paragraph. A button or table in between stops
    // the search and keeps an outer paragraph open.
    void closeParagraph() { popTo(inScope(GUMBO_TAG_P, Scope::Button)); }
    // Looks past every scope boundary, for callers that already know from the mode which element
    // they want. Index 0 is left out, as popTo would not remove it.
    std::size_t nearest(GumboTag tag) const
    {
        for (std::size_t i = m_open.size(); i-- > 1;) {
            if (m_open[i].is(tag))
                return i;
        }
        return kNpos;
    }
    // Leaves the first element that keep accepts on top, or stops at an entry the scan started
    // with. Foreign elements on the way are popped too.
    void popUntilAbove(bool (*keep)(GumboTag))
    {
        while (m_open.size() > 1 && current().start != kNoStart
               && !(current().space == Space::Html && keep(current().tag)))
            m_open.pop_back();
    }
    // An element the tree builder makes with no tag of its own (a table body, a row).
    void pushImplied(GumboTag tag, std::uint32_t at)
    {
        // The start given is that of the tag that called for the element, so implied elements
        // share an offset with the real one that follows them.
        m_open.push_back({tag, Space::Html, gumbo_normalized_tagname(tag), current().depth + 1, at});
    }

    // The deepest open element can be closed by an end tag of its own name, and the element
    // after it then goes in beside it, into the same parent.
    bool closableByCap() const
    {
        if (m_open.size() < 2)
            return false;
        const Open& deepest = current();
        const Open& below = m_open[m_open.size() - 2];
        // With a table part as the parent, closing the deepest element would bare that part, and
        // the next element would be foster-parented instead of going in beside the closed one.
        if (deepest.start == kNoStart || below.isTableish())
            return false;
        // endTag matches a foreign element by name before any HTML rule applies, so its own end
        // tag closes it when it is on top.
        if (deepest.space != Space::Html)
            return true;
        // These do not fit a plain close and reopen beside: the end tags of html, head and body
        // close nothing here, and that of a form takes only the form off the stack.
        switch (deepest.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_FORM:
            return false;
        default:
            return !deepest.isTableish();
        }
    }

    // An element goes into the current node (`fosterDepth` 0) or, foster-parented, beside a
    // table at that depth; `push` when it stays open.
    void insert(const Token& token, Space space, bool push, std::uint32_t fosterDepth = 0)
    {
        // A foster-parented element becomes a sibling of the table, so it takes the table's depth
        // and needs no check of its own against the cap.
        std::uint32_t depth = fosterDepth != 0 ? fosterDepth : current().depth + 1;
        if (depth > DomDepthCap::kMaxDepth && fosterDepth == 0) {
            // For text below an element the answer is yes or no, so the first element too deep
            // settles it.
            if (!m_page) {
                m_overflowed = true;
                m_stopped = true;
                return;
            }
            // With an element of depth 512 on top, the next would get 513. The cut closes the top
            // one just before the new start tag, its parent at 511 becomes current, and the new
            // element gets 512. If the top one cannot be closed this way, the new element keeps
            // its greater depth and no cut is noted.
            if (closableByCap()) {
                m_cuts.push_back({token.start, lineAt(token.start), current().name, current().start,
                                  current().space != Space::Html});
                m_open.pop_back();
                depth = current().depth + 1;
            }
        }
        // Void, raw-text and self-closing elements are not pushed, but they have passed the depth
        // check above, since they take a place in the tree as well.
        if (push)
            m_open.push_back({token.tag, space, token.name, depth, token.start});
    }

    std::uint32_t lineAt(std::uint32_t offset)
    {
        // As the parser counts: CR LF is one line break.
        for (; m_lineCounted < offset; ++m_lineCounted) {
            char c = m_text[m_lineCounted];
            if (c == '\n' || (c == '\r' && (m_lineCounted + 1 >= m_text.size() || m_text[m_lineCounted + 1] != '\n')))
                ++m_line;
        }
        return m_line;
    }

    void startTag(const Token& token)
    {
        const Open& top = current();
        if (top.space != Space::Html && top.start != kNoStart) {
            // The cases where a tag inside foreign content still goes by the HTML rules.
            bool html = (top.isTextIntegrationPoint() && token.tag != GUMBO_TAG_MGLYPH
                         && token.tag != GUMBO_TAG_MALIGNMARK)
                || top.isHtmlIntegrationPoint() || (top.tag == GUMBO_TAG_ANNOTATION_XML && token.tag == GUMBO_TAG_SVG);
            if (!html) {
                // Closes foreign elements down to the nearest HTML element or integration point. A
                // font with a color, inside a g inside an svg, closes both and goes into the svg's
                // parent.
                if (breaksOutOfForeign(token.tag) || token.fontOutOfForeign) {
                    while (m_open.size() > 1 && current().space != Space::Html && current().start != kNoStart
                           && !current().isTextIntegrationPoint() && !current().isHtmlIntegrationPoint())
                        m_open.pop_back();
                } else {
                    // The space is passed by value, which matters because a push in insert may
                    // move the stack and leave top dangling.
                    insert(token, top.space, !token.selfClosing);
                    return;
                }
            }
        }
        htmlStartTag(token);
    }

    // Chooses the rules by mode. Several cases close something and call this method again with the
    // same token; each such call comes after at least one pop, so the repeats end.
    void htmlStartTag(const Token& token)
    {
        GumboTag tag = token.tag;
        switch (mode()) {
        case Mode::Select:
            selectStartTag(token);
            return;
        case Mode::Table:
        case Mode::TableBody:
        case Mode::Row:
            if (tableStartTag(token))
                return;
            break;
        case Mode::Cell:
        case Mode::Caption:
            // A table part inside a cell or caption closes it first. With tr, td, b open, a new td
            // start tag pops down to the tr, and the second call, now in Row mode, opens the new
            // cell beside the old one.
            if (tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_COL || tag == GUMBO_TAG_COLGROUP || isTableSection(tag)
                || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_TR) {
                std::size_t cell = mode() == Mode::Cell
                    ? inScope([](const Open& open) { return open.is(GUMBO_TAG_TD) || open.is(GUMBO_TAG_TH); },
                              Scope::Table)
                    : inScope(GUMBO_TAG_CAPTION, Scope::Table);
                if (cell == kNpos)
                    return;
                popTo(cell);
                htmlStartTag(token);
                return;
            }
            break;
        case Mode::ColumnGroup:
            // A col is void and stays in its group, so the stack does not change.
            if (tag == GUMBO_TAG_COL)
                return;
            // Anything else ends the column group and is tried again under the table's rules.
            if (tag != GUMBO_TAG_TEMPLATE && current().is(GUMBO_TAG_COLGROUP)) {
                m_open.pop_back();
                htmlStartTag(token);
                return;
            }
            break;
        case Mode::Body:
            break;
        }
        // Foster parenting: content of a table that belongs in no table part goes in before
        // the table.
        std::uint32_t foster = 0;
        // Tests the current element, not the mode: once a foster-parented element is open, its own
        // content nests in it normally. With a table at depth 5 and a row at 7, a div straight in
        // the row gets depth 5, not 8.
        if (current().isTableish()) {
            std::size_t table = nearest(GUMBO_TAG_TABLE);
            foster = table != kNpos ? m_open[table].depth : 0;
        }
        bodyStartTag(token, foster);
    }

    void selectStartTag(const Token& token)
    {
        switch (token.tag) {
        case GUMBO_TAG_OPTION:
            popWhile({GUMBO_TAG_OPTION});
            insert(token, Space::Html, true);
            return;
        case GUMBO_TAG_OPTGROUP:
            popWhile({GUMBO_TAG_OPTION});
            // The option goes first, as it would lie above its group in the stack; the reverse
            // order would leave both open.
            popWhile({GUMBO_TAG_OPTGROUP});
            insert(token, Space::Html, true);
            return;
        case GUMBO_TAG_SCRIPT:
            // Not pushed, because skipRawText also takes the end tag that would have closed it.
            insert(token, Space::Html, false);
            skipRawText(token.name);
            return;
        case GUMBO_TAG_TEMPLATE:
            insert(token, Space::Html, true);
            return;
        case GUMBO_TAG_SELECT:
            // A select start tag inside a select acts as its end tag and opens nothing.
            popTo(nearest(GUMBO_TAG_SELECT));
            return;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            // These end the select and are then handled as if met after it.
            popTo(nearest(GUMBO_TAG_SELECT));
            htmlStartTag(token);
            return;
        default:
            // Everything else is dropped inside a select.
            return;
        }
    }

    // The table parts; false for content that goes by the body's rules.
    bool tableStartTag(const Token& token)
    {
        // The three helpers clear the stack back to the table, the section or the row. A template
        // stops each of them, so parts inside it do not close a table around it.
        auto toTable = [this] {
            popUntilAbove([](GumboTag tag) { return tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE; });
        };
        auto toBody = [this] {
            popUntilAbove([](GumboTag tag) { return isTableSection(tag) || tag == GUMBO_TAG_TEMPLATE; });
        };
        auto toRow = [this] {
            popUntilAbove([](GumboTag tag) { return tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TEMPLATE; });
        };
        GumboTag tag = token.tag;
        // Read before any pop, since the helpers below change what mode() would answer.
        Mode at = mode();
        switch (tag) {
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
            if (nearest(GUMBO_TAG_TABLE) == kNpos)
                return true;
            toTable();
            // Captions, column groups, sections, rows and cells go on the stack directly, without
            // the depth check in insert; ordinary content put into them later is checked.
            m_open.push_back({tag, Space::Html, token.name, current().depth + 1, token.start});
            return true;
        case GUMBO_TAG_COL:
            if (nearest(GUMBO_TAG_TABLE) == kNpos)
                return true;
            toTable();
            // The col itself is void; only the group made for it stays open, ready for further
            // cols.
            pushImplied(GUMBO_TAG_COLGROUP, token.start);
            return true;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            if (nearest(GUMBO_TAG_TABLE) == kNpos)
                return true;
            toTable();
            m_open.push_back({tag, Space::Html, token.name, current().depth + 1, token.start});
            return true;
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            // A cell straight in a table gets its missing parents: with the table at depth 3, the
            // tbody is 4, the tr 5 and the td 6.
            if (at == Mode::Table) {
                toTable();
                pushImplied(GUMBO_TAG_TBODY, token.start);
            } else if (at == Mode::Row && tag == GUMBO_TAG_TR) {
                // A new row closes the open one, so the two become siblings.
                toRow();
                if (current().is(GUMBO_TAG_TR))
                    m_open.pop_back();
            } else if (at == Mode::TableBody) {
                toBody();
            } else {
                toRow();
            }
            if (tag != GUMBO_TAG_TR) {
                if (!current().is(GUMBO_TAG_TR))
                    pushImplied(GUMBO_TAG_TR, token.start);
            }
            m_open.push_back({tag, Space::Html, token.name, current().depth + 1, token.start});
            return true;
        case GUMBO_TAG_TABLE: {
            std::size_t table = nearest(GUMBO_TAG_TABLE);
            if (table == kNpos)
                return false;
            // A table start tag between table parts closes the open table and starts another
            // beside it. Nesting needs a cell or caption, where the body's rules apply.
            popTo(table);
            htmlStartTag(token);
            return true;
        }
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SCRIPT:
            insert(token, Space::Html, false);
            skipRawText(token.name);
            return true;
        case GUMBO_TAG_TEMPLATE:
            insert(token, Space::Html, true);
            return true;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_FORM:
            // Neither stays open, so what follows is still judged as content of the table part.
            insert(token, Space::Html, false);
            return true;
        default:
            return false;
        }
    }

    // A foster depth is given when a table part is on top. The table below it ends the scoped
    // searches, so the closing steps here do not reach elements outside that table.
    void bodyStartTag(const Token& token, std::uint32_t foster)
    {
        GumboTag tag = token.tag;
        switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            // Dropped in a body.
            return;
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
            // In contrast to HTML elements, a self-closing svg or math opens nothing.
            insert(token, tag == GUMBO_TAG_SVG ? Space::Svg : Space::MathMl, !token.selfClosing, foster);
            return;
        case GUMBO_TAG_PLAINTEXT:
            closeParagraph();
            insert(token, Space::Html, false, foster);
            // The rest of the text is the element's content.
            m_stopped = true;
            return;
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT: {
            bool item = tag == GUMBO_TAG_LI;
            // Finds an earlier item to close, so that items without end tags become siblings.
            // Address, div and p are passed through, so an li inside a div closes both the div and
            // the outer li; another special element, such as a button, keeps the outer item open.
            for (std::size_t i = m_open.size(); i-- > 1;) {
                const Open& open = m_open[i];
                if (item ? open.is(GUMBO_TAG_LI) : (open.is(GUMBO_TAG_DD) || open.is(GUMBO_TAG_DT))) {
                    popTo(i);
                    break;
                }
                if (open.isSpecial() && !open.is(GUMBO_TAG_ADDRESS) && !open.is(GUMBO_TAG_DIV) && !open.is(GUMBO_TAG_P))
                    break;
            }
            closeParagraph();
            insert(token, Space::Html, true, foster);
            return;
        }
        case GUMBO_TAG_FORM:
            // A form inside a form is dropped. The flag decides, not the stack, and stays set
            // until a form end tag is read.
            if (m_formOpen)
                return;
            closeParagraph();
            m_formOpen = true;
            insert(token, Space::Html, true, foster);
            return;
        case GUMBO_TAG_A: {
            // Links do not nest: an open one is closed along with all that is inside it.
            std::size_t open = inScope(GUMBO_TAG_A);
            popTo(open);
            insert(token, Space::Html, true, foster);
            return;
        }
        case GUMBO_TAG_NOBR:
        case GUMBO_TAG_BUTTON:
            popTo(inScope(tag));
            if (tag == GUMBO_TAG_BUTTON)
                closeParagraph();
            insert(token, Space::Html, true, foster);
            return;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            popWhile({GUMBO_TAG_OPTION});
            insert(token, Space::Html, true, foster);
            return;
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
            // Ruby parts close the part before them. An rb or rtc also closes an open rtc, while
            // rp and rt leave it open and nest in it.
            if (inScope(GUMBO_TAG_RUBY) != kNpos) {
                if (tag == GUMBO_TAG_RB || tag == GUMBO_TAG_RTC)
                    popWhile({GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC, GUMBO_TAG_P, GUMBO_TAG_LI,
                              GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP});
                else
                    popWhile({GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_P, GUMBO_TAG_LI, GUMBO_TAG_DD,
                              GUMBO_TAG_DT, GUMBO_TAG_OPTION, GUMBO_TAG_OPTGROUP});
            }
            insert(token, Space::Html, true, foster);
            return;
        default:
            break;
        }
        if (closesParagraph(tag))
            closeParagraph();
        // Comes after the paragraph is closed, which may have bared a heading. An h2 following an
        // unclosed h1 thus goes in beside it, not inside.
        if (isHeading(tag) && current().space == Space::Html && isHeading(current().tag))
            m_open.pop_back();
        if (isRawText(tag)) {
            insert(token, Space::Html, false, foster);
            skipRawText(token.name);
            return;
        }
        // What has no rule of its own, unknown names included, stays open until an end tag or an
        // enclosing close takes it off.
        insert(token, Space::Html, !isVoid(tag), foster);
    }

    void endTag(const Token& token)
    {
        // In foreign content an end tag closes the nearest element of its name, up to the
        // first HTML element.
        if (current().space != Space::Html && current().start != kNoStart) {
            for (std::size_t i = m_open.size(); i-- > 1;) {
                const Open& open = m_open[i];
                if (open.start == kNoStart)
                    return;
                if (open.space == Space::Html)
                    break;
                // Compared by name, not tag value, because foreign names the parser has no value
                // for would all look alike.
                if (platform::equalsIgnoringAsciiCase(open.name, token.name)) {
                    popTo(i);
                    return;
                }
            }
        }
        GumboTag tag = token.tag;
        switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
            // Both stay open, as content after these end tags still goes into the body.
            return;
        case GUMBO_TAG_P: {
            std::size_t open = inScope(GUMBO_TAG_P, Scope::Button);
            if (open == kNpos)
                // A stray `</p>` makes an empty paragraph.
                insert(token, Space::Html, false);
            // Does nothing for the stray case, whose empty paragraph was not pushed.
            popTo(open);
            return;
        }
        case GUMBO_TAG_BR:
            // An end tag of br counts as a br element.
            insert(token, Space::Html, false);
            return;
        case GUMBO_TAG_LI:
            // An ol or ul in between stops the search, so an li end tag inside a nested list does
            // not close the outer item.
            popTo(inScope(GUMBO_TAG_LI, Scope::ListItem));
            return;
        case GUMBO_TAG_FORM: {
            // Cleared even when no form is in scope, so that a later form can open.
            m_formOpen = false;
            std::size_t open = inScope(GUMBO_TAG_FORM);
            // Only the form leaves the stack; what is open inside it stays open.
            if (open != kNpos && open > 0)
                m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(open));
            return;
        }
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEMPLATE:
            // Closes whatever is still open inside the part, but an inner table stops the search
            // and shields the parts of the outer one.
            popTo(inScope(tag, Scope::Table));
            return;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            // Counts only with the option or group on top; otherwise the end tag is dropped.
            if (current().is(tag))
                m_open.pop_back();
            return;
        default:
            break;
        }
        if (isHeading(tag)) {
            // Any heading end tag closes the nearest open heading of any level: an h2 end tag
            // closes an h1.
            popTo(inScope([](const Open& open) { return open.space == Space::Html && isHeading(open.tag); },
                          Scope::Default));
            return;
        }
        if (closesParagraph(tag) || isFormatting(tag) || tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_APPLET
            || tag == GUMBO_TAG_MARQUEE || tag == GUMBO_TAG_OBJECT) {
            popTo(inScope(tag));
            return;
        }
        // Any other end tag closes the nearest element of its name, unless a special element
        // comes first.
        for (std::size_t i = m_open.size(); i-- > 1;) {
            const Open& open = m_open[i];
            // Unknown tags all have the same value, so for them the name has to agree too.
            bool same = open.space == Space::Html
                && (tag == GUMBO_TAG_UNKNOWN
                        ? open.tag == GUMBO_TAG_UNKNOWN && platform::equalsIgnoringAsciiCase(open.name, token.name)
                        : open.tag == tag);
            if (same) {
                popTo(i);
                return;
            }
            if (open.isSpecial())
                return;
        }
    }

    std::string_view m_text;
    bool m_page;
    std::size_t m_at = 0;
    // Holds at least one entry from construction on, which current() relies on.
    std::vector<Open> m_open;
    std::vector<Cut> m_cuts;
    bool m_formOpen = false;
    // Set at an overflow and also at plaintext, so it does not by itself mean that the text is too
    // deep.
    bool m_stopped = false;
    bool m_overflowed = false;
    // Everything before this offset has been counted into m_line; lineAt moves the two forward
    // together.
    std::size_t m_lineCounted = 0;
    std::uint32_t m_line = 1;
};

} // namespace

// For a page the depth is not used, as html and body fix it. For other text no cuts come back,
// only whether it overflowed, and the scan may have ended early.
DomDepthScan scanDepth(std::string_view text, bool page, std::uint32_t depth)
{
    Scanner scanner(text, page, depth);
    scanner.run();
    return {scanner.cuts(), scanner.overflowed()};
}

} // namespace ostrel
