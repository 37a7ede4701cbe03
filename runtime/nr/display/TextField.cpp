/*
 * Turns a text field's properties, which arrive as raw 32-bit words, into lines, placed pieces and
 * a decoration of background, border and underlines. A change only marks the lines stale; layout()
 * rebuilds them when a size or a drawing next needs them. It splits the runs at line breaks, wraps
 * them to the field's width by measuring on the tables' text context, and leaves the totals in
 * property slots. buildDrawItems() then places the lines. Draw items point at pieces and pieces at
 * run styles, so both hold only until the text changes.
 */
#include "runtime/nr/display/TextField.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/SceneTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <regex>
#include <string_view>

namespace ostrel::nr {

namespace {

// A place before a word boundary or a space, unless closing punctuation follows. The
// expression runs on UTF-8 bytes, so each punctuation mark is listed as its whole byte
// sequence: as single bytes they would also refuse a break before every Kana and most
// CJK characters, which share those bytes.
const std::regex& breakExpression()
{
    static const std::regex expression(
        "(?=\\b|\\s)(?!(?:\xE3\x80\x82|\xEF\xBC\x8C|\xEF\xBC\x81|\xE3\x80\x81|\xE3\x80\x8B|\xE2\x80\xA6|"
        "\xEF\xBC\x89|\\)|\\}|\xE2\x80\x9D|\xE3\x80\x91|\\.|,|!|\\?|\\]|:))",
        std::regex::ECMAScript | std::regex::optimize);
    return expression;
}

// The NUL-ended string at the start of `count` words (all of them when no NUL comes first).
std::string stringIn(const std::uint32_t* words, std::size_t count)
{
    const char* bytes = reinterpret_cast<const char*>(words);
    const void* nul = std::memchr(bytes, 0, count * 4);
    std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : count * 4;
    return std::string(bytes, length);
}

// How many words a NUL-ended string fills, padding included: "abc" has its NUL at byte 3 and takes
// 3 / 4 + 1 = 1 word, "abcd" takes 2. 0 means that no NUL was found, which setTextFlow() treats as
// data that ends early.
std::size_t stringWordsIn(const std::uint32_t* words, std::size_t count)
{
    const void* nul = std::memchr(words, 0, count * 4);
    if (!nul)
        return 0;
    return static_cast<std::size_t>(static_cast<const char*>(nul) - reinterpret_cast<const char*>(words)) / 4 + 1;
}

float asFloat(std::uint32_t word)
{
    return std::bit_cast<float>(word);
}

std::uint32_t asWord(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// The end of the UTF-8 character that `at` falls in, so that a measured prefix holds whole
// characters.
std::size_t codePointEnd(std::string_view text, std::size_t at)
{
    at = std::min(at, text.size());
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// The first prefix a wrapped line measures: a little more than the room holds in the
// narrowest characters (about a quarter of the size wide, or three UTF-8 bytes per size).
std::size_t firstWindowBytes(float room, float size)
{
    // A room or size that is not above 0 gives no usable estimate, so a small fixed window is
    // taken. Otherwise a room of 300 at size 30 gives 300 / 30 * 4 + 16 = 56 bytes; the cap keeps
    // the conversion to an integer in range.
    if (!(room > 0) || !(size > 0))
        return 16;
    return static_cast<std::size_t>(std::min(room / size * 4.0f + 16.0f, 65536.0f));
}

} // namespace

// Packs 0xRRGGBB as 0xRRGGBBAA with full alpha: 0xFF8000 becomes 0xFF8000FF. -1 gives 0, fully
// transparent. The shift drops the bits above 24, and a value above 0xFFFFFF also has its red byte
// set to FF.
std::int32_t textColourWord(std::int32_t value)
{
    if (value == -1)
        return 0;
    auto packed = (static_cast<std::uint32_t>(value) << 8) | 0xFFu;
    if (value > 0xFFFFFF)
        packed |= 0xFF000000u;
    return static_cast<std::int32_t>(packed);
}

// Byte offsets where the text may wrap, ascending and without duplicates, from 0 to the text's
// end. "Hi, you" gives 0, 3, 4, 7: the place before the comma is refused. layout() searches the
// list by bisection and relies on the order.
std::deque<std::int32_t> textBreakPositions(const std::string& text)
{
    std::deque<std::int32_t> positions {0};
    const std::regex& expression = breakExpression();
    std::size_t from = 0;
    while (from <= text.size()) {
        std::smatch match;
        // Lets the word boundary test look at the byte before `from`; without it a search
        // restarted inside a word would take that place for the word's beginning.
        auto flags = from > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
        if (!std::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(from), text.cend(), match, expression,
                               flags))
            break;
        std::size_t at = from + static_cast<std::size_t>(match.position(0));
        if (static_cast<std::int32_t>(at) > positions.back())
            positions.push_back(static_cast<std::int32_t>(at));
        // The match is empty: the next search starts a byte further on.
        from = at + 1;
    }
    if (positions.back() < static_cast<std::int32_t>(text.size()))
        positions.push_back(static_cast<std::int32_t>(text.size()));
    return positions;
}

TextField::TextField(SceneTables& tables)
    : DisplayObject(tables, NodeKind::TextField)
{
    // The text starts at size 30 in opaque white, and -1 for both sides lets the text decide them.
    setFloat(FontSize, 30);
    setInt(TextColor, static_cast<std::int32_t>(0xFFFFFFFFu));
    setFloat(FieldWidth, -1);
    setFloat(FieldHeight, -1);
    setFloat(TextWidth, 0);
    setFloat(LineHeightSum, 0);
    setFloat(Stroke, 0);
    setInt(BackgroundColor, 0xFFFFFF);
    m_defaultStyle.strokeColor = 0;
    m_defaultStyle.size = 30;
    m_defaultStyle.stroke = 0;
    m_defaultStyle.bold = 0;
    m_defaultStyle.italic = 0;
    m_defaultStyle.family = "Arial";
    m_runs.push_back(TextRun {});
}

TextField::~TextField() = default;

// An id outside the table reads as 0. A slot does not record its type: the caller must ask for the
// one that was stored.
float TextField::floatProperty(std::int32_t id) const
{
    return id >= 0 && id < PropertyCount ? asFloat(m_properties[static_cast<std::size_t>(id)]) : 0;
}

std::int32_t TextField::intProperty(std::int32_t id) const
{
    return id >= 0 && id < PropertyCount ? static_cast<std::int32_t>(m_properties[static_cast<std::size_t>(id)]) : 0;
}

void TextField::setFloat(std::int32_t id, float value)
{
    m_properties[static_cast<std::size_t>(id)] = asWord(value);
}

void TextField::setInt(std::int32_t id, std::int32_t value)
{
    m_properties[static_cast<std::size_t>(id)] = static_cast<std::uint32_t>(value);
}

// Only marks the lines, so a row of changes costs one layout.
void TextField::textChanged()
{
    textDirty = 1;
    setInt(LinesStale, 1);
}

// `words` holds the value as `count` raw words. Too few words leave a numeric property as it was,
// but the text is marked changed in any case.
void TextField::setProperty(std::int32_t id, const std::uint32_t* words, std::size_t count)
{
    textChanged();
    switch (id) {
    case TextColor:
    case StrokeColor:
        if (count >= 1)
            setInt(id, textColourWord(static_cast<std::int32_t>(words[0])));
        break;
    case FontFamily:
        m_family = tables().fontFor(stringIn(words, count));
        break;
    case Text:
        m_text = stringIn(words, count);
        m_runs.clear();
        m_runs.push_back(TextRun {m_text, nullptr});
        break;
    case TextFlow:
        setTextFlow(words, count);
        break;
    default:
        // Only the page's property ids: the last slot is the layout's own.
        if (id >= 0 && id < LinesStale && count >= 1)
            m_properties[static_cast<std::size_t>(id)] = words[0];
        break;
    }
}

// Reads the run count, then for each run a flag, which is 1 before a style, and the NUL-ended
// text. A style is seven words (colour, stroke colour, size, stroke, bold, italic, underline) and
// a NUL-ended family. One unstyled run "Hi" is the three words 1, 0, "Hi". Data that ends early
// drops the run being read and keeps those before it.
void TextField::setTextFlow(const std::uint32_t* words, std::size_t count)
{
    m_runs.clear();
    if (count < 1)
        return;
    std::size_t at = 1;
    const std::uint32_t runs = words[0];
    // Every run takes at least two words; a count the words cannot hold stops at their end.
    for (std::uint32_t i = 0; i < runs && at < count; ++i) {
        TextRun run;
        bool styled = words[at++] == 1;
        if (styled) {
            // Seven fixed words and at least one for the family. `at` is at most `count` here, so
            // the subtraction cannot wrap.
            if (count - at < 8)
                return;
            auto style = std::make_unique<TextStyle>();
            auto colour = static_cast<std::int32_t>(words[at]);
            auto stroke = static_cast<std::int32_t>(words[at + 1]);
            style->textColor = colour == -1 ? -1 : textColourWord(colour);
            style->strokeColor = stroke == -1 ? -1 : textColourWord(stroke);
            style->size = asFloat(words[at + 2]);
            style->stroke = asFloat(words[at + 3]);
            style->bold = static_cast<std::int32_t>(words[at + 4]);
            style->italic = static_cast<std::int32_t>(words[at + 5]);
            style->underline = static_cast<std::int32_t>(words[at + 6]);
            at += 7;
            // -1 takes the field's value as it is now, so a later change of the property does not
            // reach this run. The size keeps its -1 until effectiveStyle() and buildDrawItems()
            // resolve it.
            if (style->stroke == -1)
                style->stroke = floatProperty(Stroke);
            if (style->bold == -1)
                style->bold = intProperty(Bold);
            if (style->italic == -1)
                style->italic = intProperty(Italic);
            std::size_t used = stringWordsIn(words + at, count - at);
            if (!used)
                return;
            style->family = stringIn(words + at, used);
            at += used;
            if (style->family.empty())
                style->family = m_family;
            run.style = std::move(style);
        }
        if (at >= count)
            return;
        std::size_t used = stringWordsIn(words + at, count - at);
        if (!used)
            return;
        run.text = stringIn(words + at, used);
        at += used;
        m_runs.push_back(std::move(run));
    }
}

void TextField::setTyping(bool on)
{
    typing = on;
    markDirty(true);
    textChanged();
}

void TextField::disposeTextData()
{
    textChanged();
    raster.texture.reset();
}

// The side is kept twice: `explicitSide` takes every value, while layout() reads the property
// slot, and only a different value there costs a new layout.
void TextField::setSide(float& explicitSide, std::int32_t property, float value)
{
    explicitSide = value;
    markDirty(true);
    if (value != floatProperty(property)) {
        setFloat(property, value);
        // A new width wraps the text anew; a new height places it anew.
        textChanged();
    }
}

void TextField::setWidth(float width)
{
    setSide(explicitWidth, FieldWidth, width);
}

void TextField::setHeight(float height)
{
    setSide(explicitHeight, FieldHeight, height);
}

// -1 leaves the side to the text, so it is measured. The const_cast is needed because measuring
// may rebuild the lines and refills `bounds`.
float TextField::getWidth() const
{
    float width = floatProperty(FieldWidth);
    if (width != -1)
        return width;
    auto* self = const_cast<TextField*>(this);
    self->measureContentBounds(self->bounds);
    return bounds.width;
}

float TextField::getHeight() const
{
    float height = floatProperty(FieldHeight);
    if (height != -1)
        return height;
    auto* self = const_cast<TextField*>(this);
    self->measureContentBounds(self->bounds);
    return bounds.height;
}

void TextField::measureContentBounds(Rect& rect)
{
    layout();
    float width = floatProperty(FieldWidth);
    float height = floatProperty(FieldHeight);
    rect = {0, 0, width == -1 ? floatProperty(TextWidth) : width, height == -1 ? textHeight() : height};
}

// A single-line input field is one font size high whatever it holds. Otherwise the line heights
// and the spacing between lines add up: three lines of 30 with a spacing of 5 make 90 + 2 * 5 =
// 100. The product is taken in 64 bits so that a large spacing cannot overflow it.
float TextField::textHeight()
{
    if (intProperty(InputKind) == 1 && intProperty(Multiline) == 0)
        return floatProperty(FontSize);
    layout();
    std::int64_t spacing = static_cast<std::int64_t>(intProperty(NumLines) - 1) * intProperty(LineSpacing);
    return floatProperty(LineHeightSum) + static_cast<float>(spacing);
}

// Resolved in a copy, so the run's own -1 stays and follows later changes of the font size.
TextStyle TextField::effectiveStyle(const TextStyle& style) const
{
    TextStyle effective = style;
    if (effective.size == -1)
        effective.size = m_defaultStyle.size;
    return effective;
}

// The font is set before each measurement because the tables have one text context for all their
// fields. Without a context any text counts as 10 wide.
float TextField::measure(const std::string& text, const TextStyle& style) const
{
    CanvasRenderingContext2D* context = tables().textContext;
    if (!context) {
        nativeLog(LogLevel::Error, "sys_measureTextWidth: renderer is null");
        return 10;
    }
    m_measuredBytes += text.size();
    context->nativeSetFontPath(tables().fontFor(style.family));
    context->nativeSetFontInfo(style.size, style.bold == 1, style.italic == 1);
    return context->nativeGetTextWidth(text);
}

// layout() takes the result as the number of bytes that fit in `width`. Without a context it is 1,
// so that the loop there still moves forward.
std::int32_t TextField::cut(const std::string& text, const TextStyle& style, float width) const
{
    CanvasRenderingContext2D* context = tables().textContext;
    if (!context) {
        nativeLog(LogLevel::Error, "sys_cutTextWithWidth: renderer is null");
        return 1;
    }
    m_measuredBytes += text.size();
    context->nativeSetFontPath(tables().fontFor(style.family));
    context->nativeSetFontInfo(style.size, style.bold == 1, style.italic == 1);
    return context->cutTextWithWidth(text, width);
}

// Rebuilds m_lines from the runs when they are stale. `at` walks a run's text and `x` is the width
// used on the current line. A line break in the text or a full line ends the line, and a following
// run goes on at `x`. The totals go to TextWidth, LineHeightSum and NumLines at the end.
void TextField::layout()
{
    if (!intProperty(LinesStale))
        return;
    setInt(LinesStale, 0);
    m_measuredBytes = 0;
    // Draw items point at pieces in m_lines, so they must go together with the lines.
    m_drawItems.clear();
    m_underlines.clear();
    m_lines.clear();

    // Pieces of unstyled runs point at m_defaultStyle itself, so it has to match the properties
    // before they are made.
    m_defaultStyle.textColor = intProperty(TextColor);
    m_defaultStyle.strokeColor = intProperty(StrokeColor);
    m_defaultStyle.size = floatProperty(FontSize);
    m_defaultStyle.stroke = floatProperty(Stroke);
    m_defaultStyle.bold = intProperty(Bold);
    m_defaultStyle.italic = intProperty(Italic);
    if (!m_family.empty())
        m_defaultStyle.family = m_family;

    float textWidth = 0;
    float heightSum = 0;
    setFloat(TextWidth, 0);
    setFloat(LineHeightSum, 0);
    setInt(NumLines, 0);
    const float width = floatProperty(FieldWidth);
    if (width == 0)
        return;
    const bool wrap = intProperty(WordWrap) >= 1;

    // Lines started so far; a segment placed while fewer exist opens the next one.
    std::size_t started = 1;
    float x = 0;
    auto closeLine = [&]() {
        if (m_lines.empty())
            return;
        TextLine& line = m_lines.back();
        // When endLine() has run and no segment followed, `x` is back at 0 and the last line
        // already has its width, which must not be overwritten.
        if (m_lines.size() == started)
            line.width = x;
        textWidth = std::max(textWidth, x);
        heightSum += line.height;
    };
    auto endLine = [&]() {
        closeLine();
        ++started;
        x = 0;
    };

    for (const TextRun& run : m_runs) {
        if (run.text.empty()) {
            textWidth = std::max(textWidth, x);
            heightSum += m_lines.empty() ? 0 : m_lines.back().height;
            continue;
        }
        const TextStyle* style = run.style ? run.style.get() : &m_defaultStyle;
        // Measuring needs the resolved size, but pieces keep a pointer to the style itself, since
        // this copy ends with the loop pass.
        const TextStyle measured = effectiveStyle(*style);
        std::deque<std::int32_t> breaks;
        if (wrap)
            breaks = textBreakPositions(run.text);
        // Breaks before this one are no longer candidates.
        std::size_t firstBreak = 0;

        const std::string& text = run.text;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t segmentEnd = text.find_first_of("\r\n", at);
            if (segmentEnd == std::string::npos)
                segmentEnd = text.size();
            // Every segment, an empty one between two breaks too, is on a line.
            if (m_lines.size() < started)
                m_lines.push_back(TextLine {});
            m_lines.back().height = std::max(m_lines.back().height, measured.size);
            // Place the segment, wrapping as often as it needs.
            while (at < segmentEnd) {
                if (m_lines.size() < started)
                    m_lines.push_back(TextLine {});
                TextLine& line = m_lines.back();
                line.height = std::max(line.height, measured.size);
                const std::string_view rest(text.data() + at, segmentEnd - at);
                if (width == -1) {
                    std::string segment(rest);
                    float w = measure(segment, measured);
                    line.pieces.push_back(TextPiece {std::move(segment), style, w});
                    line.count += static_cast<std::int32_t>(rest.size());
                    x += w;
                    at = segmentEnd;
                    break;
                }
                const float room = width - x;
                // Only a prefix of the rest is measured: it grows until it no longer fits or is all
                // of the rest. A longer prefix is never narrower, so no break or cut beyond it could
                // fit, and each line costs its own length instead of the paragraph's.
                std::size_t windowEnd = std::min(rest.size(), firstWindowBytes(room, measured.size));
                std::string window;
                float w = 0;
                for (;;) {
                    windowEnd = codePointEnd(rest, windowEnd);
                    window.assign(rest.substr(0, windowEnd));
                    w = measure(window, measured);
                    // Grows while either form of the test holds, because rounding can make them
                    // differ; a `w` that is not a number ends the loop.
                    if (windowEnd == rest.size() || !(x + w <= width || w <= room))
                        break;
                    windowEnd *= 2;
                }
                if (windowEnd == rest.size() && x + w <= width) {
                    line.pieces.push_back(TextPiece {std::move(window), style, w});
                    line.count += static_cast<std::int32_t>(rest.size());
                    x += w;
                    at = segmentEnd;
                    break;
                }
                std::size_t taken = 0;
                float takenWidth = 0;
                if (wrap && firstBreak < breaks.size()) {
                    // Candidates: breaks inside the window, past its start. The last that fits is
                    // looked for first where the window's width puts it, then outwards: usually
                    // two measurements a line.
                    auto first = std::upper_bound(breaks.begin() + static_cast<std::ptrdiff_t>(firstBreak),
                                                  breaks.end(), static_cast<std::int32_t>(at));
                    auto end = std::upper_bound(first, breaks.end(), static_cast<std::int32_t>(at + windowEnd));
                    const auto count = static_cast<std::ptrdiff_t>(end - first);
                    auto fits = [&](std::ptrdiff_t i) {
                        const auto length = static_cast<std::size_t>(first[i]) - at;
                        float prefix = measure(window.substr(0, length), measured);
                        if (!(prefix <= room))
                            return false;
                        taken = length;
                        takenWidth = prefix;
                        return true;
                    };
                    // `low` fits (-1: none is known to), from `high` on none does; `taken` is low's.
                    std::ptrdiff_t low = -1, high = count;
                    if (count > 0) {
                        // Assumes evenly wide characters: a 56-byte window 400 wide in a room of
                        // 300 gives 56 * 300 / 400 = 42, so the last break within 42 bytes is
                        // tried first.
                        const double estimate = static_cast<double>(windowEnd) * room / w;
                        std::ptrdiff_t guess = std::upper_bound(first, end,
                                                                static_cast<std::int32_t>(at + std::max(estimate, 0.0)))
                            - first - 1;
                        guess = std::clamp<std::ptrdiff_t>(guess, 0, count - 1);
                        if (fits(guess)) {
                            low = guess;
                            // Steps of 1, 2, 4 and so on lead away from the guess until the answer
                            // is enclosed, so a near guess costs few measurements.
                            for (std::ptrdiff_t step = 1; low + step < high; step *= 2) {
                                if (!fits(low + step)) {
                                    high = low + step;
                                    break;
                                }
                                low += step;
                            }
                        } else {
                            high = guess;
                            for (std::ptrdiff_t step = 1; high - step > low; step *= 2) {
                                if (fits(high - step)) {
                                    low = high - step;
                                    break;
                                }
                                high -= step;
                            }
                        }
                    }
                    // Bisects what remains; at the end `low` is the last break that fits, or -1
                    // with `taken` still 0.
                    while (high - low > 1) {
                        const std::ptrdiff_t mid = low + (high - low) / 2;
                        if (fits(mid))
                            low = mid;
                        else
                            high = mid;
                    }
                }
                if (taken >= 1) {
                    // Breaks up to the new position are used up. After a cut they are not passed
                    // here, but the search from `at` skips them.
                    while (firstBreak < breaks.size() && static_cast<std::size_t>(breaks[firstBreak]) <= at + taken)
                        ++firstBreak;
                } else {
                    // No break fits, or the field does not wrap at words: the text is cut at the
                    // room left, inside a word if need be.
                    std::int32_t n = cut(window, measured, room);
                    if (n >= 1) {
                        taken = std::min(static_cast<std::size_t>(n), window.size());
                        takenWidth = measure(window.substr(0, taken), measured);
                    } else if (n == 0 && !line.pieces.empty()) {
                        // Nothing fits after the earlier pieces, so the same text is tried again
                        // on a new line with the full width.
                        endLine();
                        continue;
                    } else {
                        // Another try on an empty line would have the same room and could loop
                        // forever, so the rest of the segment is left out.
                        nativeLog(LogLevel::Warning, "%s measureText warning", "getLinesArr");
                        at = segmentEnd;
                        break;
                    }
                }
                line.pieces.push_back(TextPiece {window.substr(0, taken), style, takenWidth});
                line.count += static_cast<std::int32_t>(taken);
                x += takenWidth;
                at += taken;
                // A wrap that ends at a line break leaves the ending to the break.
                if (at < segmentEnd)
                    endLine();
            }
            // The end of a run is no line break: the next run continues on this line.
            if (at >= text.size())
                break;
            // One line break: "\r\n" and "\n\r" are one, "\n\n" two.
            char first = text[at];
            ++at;
            if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != first)
                ++at;
            endLine();
        }
    }
    // Text that ends without a line break leaves its last line open until here.
    closeLine();
    setFloat(TextWidth, textWidth);
    setFloat(LineHeightSum, heightSum);
    setInt(NumLines, static_cast<std::int32_t>(m_lines.size()));
}

// Places the lines in the field: scrolling picks the first one, the alignments shift the block and
// each line, and lines past the bottom are left out. The items point into m_lines and hold until
// the next rebuild.
void TextField::buildDrawItems()
{
    layout();
    m_drawItems.clear();
    m_underlines.clear();
    const std::int32_t numLines = intProperty(NumLines);
    if (numLines <= 0)
        return;
    const float fieldWidth = floatProperty(FieldWidth);
    const float width = fieldWidth == -1 ? floatProperty(TextWidth) : fieldWidth;
    const float height = floatProperty(FieldHeight);
    const float fontSize = floatProperty(FontSize);
    const bool multiline = intProperty(Multiline) != 0;
    const bool input = intProperty(InputKind) == 1;
    const float textH = textHeight();

    // ScrollV counts from 1: a value of 3 starts at index 2, and values out of range are held to
    // the first or last line.
    std::int32_t first = std::min(std::max(intProperty(ScrollV) - 1, 0), numLines - 1);
    if (multiline && (height == -1 || textH <= height))
        first = 0;
    float startY = 0;
    if (height != -1 && height != textH && textH <= height) {
        std::int32_t vertical = intProperty(VerticalAlign);
        // A text 100 high in a field of 160 starts at 30 when centred (2) and at 60 when at the
        // bottom (1).
        startY = (height - textH) * (vertical == 2 ? 0.5f : vertical == 1 ? 1.0f : 0.0f);
    }
    std::int32_t align = intProperty(TextAlign);
    float factor = align == 2 ? 0.5f : align == 1 ? 1.0f : 0.0f;
    if (input && !multiline && numLines >= 2)
        factor = 0;

    const std::int32_t spacing = intProperty(LineSpacing);
    float y = startY;
    for (std::size_t i = static_cast<std::size_t>(first); i < m_lines.size(); ++i) {
        const TextLine& line = m_lines[i];
        y += line.height / 2;
        // `y` is the line's middle here. The first line is placed even in a field too low for it;
        // a later one is dropped once its middle lies below the field.
        if (i != static_cast<std::size_t>(first) && ((input && !multiline) || (height != -1 && height < y)))
            break;
        float x = std::round(factor * (width - line.width));
        for (const TextPiece& piece : line.pieces) {
            float size = piece.style->size > 0 ? piece.style->size : fontSize;
            // Smaller pieces sit lower: size 20 on a line of 40 goes (40 - 20) / 2 = 10 below the
            // line's middle.
            m_drawItems.push_back(TextDrawItem {x, y + (line.height - size) / 2, &piece});
            if (piece.style->underline == 1) {
                std::int32_t colour = piece.style->textColor;
                if (colour == 0 || colour == -1)
                    colour = m_defaultStyle.textColor;
                m_underlines.push_back(UnderlineSegment {x, std::trunc(y + line.height / 2), piece.width,
                                                         static_cast<std::uint32_t>(colour)});
            }
            x += piece.width;
        }
        y += line.height / 2 + static_cast<float>(spacing);
    }
}

// Widens the content by the border, by twice the stroke on each side and by a margin of 2. With a
// border and a stroke of 2, a text of 100 by 30 has s = 4 and grows to 110 by 40, which gives a
// rectangle at -6, -6 of 114 by 44.
void TextField::computeTextureRect()
{
    Rect rect;
    measureContentBounds(rect);
    if (intProperty(Border) == 1) {
        rect.width += 2;
        rect.height += 2;
    }
    float s = floatProperty(Stroke) * 2;
    if (s > 0) {
        rect.width += 2 * s;
        rect.height += 2 * s;
    }
    textureRect = {rect.x - (s + 2), rect.y - (s + 2), std::ceil(rect.width) + 4, std::ceil(rect.height) + 4};
}

void TextField::buildDecoration()
{
    const bool background = intProperty(Background) == 1;
    const bool border = intProperty(Border) == 1;
    // Cleared before the early return, so that a decoration no longer wanted does not stay.
    if (m_decoration)
        m_decoration->clear();
    if (!background && !border && m_underlines.empty())
        return;
    if (!m_decoration) {
        m_decoration = std::make_unique<Graphics>(tables());
        m_decoration->drawId = id();
    }
    Graphics& g = *m_decoration;
    if (background) {
        g.beginFill(intProperty(BackgroundColor), 1);
        g.drawRect(0, 0, getWidth(), getHeight());
        g.endFill();
    }
    if (border) {
        g.lineStyle(1, intProperty(BorderColor), 1);
        g.drawRect(0, 0, getWidth() - 1, getHeight() - 1);
    }
    bool styled = false;
    std::uint32_t last = 0;
    for (const UnderlineSegment& segment : m_underlines) {
        // The line style is set only when the colour changes; `styled` covers the first segment,
        // whose colour may equal the initial `last` of 0.
        if (!styled || segment.colour != last) {
            // The segment's colour is 0xRRGGBBAA already; the line style packs colour and alpha.
            g.lineStyle(2, static_cast<std::int32_t>(segment.colour >> 8),
                        (float(segment.colour & 0xFFu) + 0.5f) / 255);
            last = segment.colour;
            styled = true;
        }
        g.moveTo(segment.x, segment.y);
        g.lineTo(segment.x + segment.width, segment.y);
    }
    g.contentBounds = textureRect;
}

void TextField::prepareDrawing()
{
    const bool input = intProperty(InputKind) == 1;
    // While `typing` is set, an input field's text and underlines are left out and only its
    // background and border are drawn.
    if (input && typing) {
        m_drawItems.clear();
        m_underlines.clear();
        buildDecoration();
        return;
    }
    if (!input && floatProperty(FieldWidth) == 0)
        return;
    // The order matters: buildDrawItems() lays out and collects the underlines,
    // computeTextureRect() sets the bounds, and buildDecoration() uses both.
    buildDrawItems();
    computeTextureRect();
    buildDecoration();
}

} // namespace ostrel::nr
