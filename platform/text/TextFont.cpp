#include "platform/text/TextFont.h"

#include "platform/text/FontLibrary.h"
#include "platform/text/GraphicsFont.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace ostrel::platform {

namespace {

// tan(10 degrees): the skew of an italic made from an upright face.
constexpr double kItalicSkew = 0.17632698;
// The largest size FreeType keeps per face (pixels per em are 16-bit).
constexpr double kLargestSize = 65535;
// Glyph positions across are kept to this fraction of a pixel, as a browser's glyph cache
// keeps them: finer steps would make every repeated letter a new shape for no visible gain.
constexpr double kPositionSteps = 4;
// Vertical-only hinting: stems and heights sit on whole rows, widths and advances stay as
// designed, so measured and drawn widths agree.
constexpr FT_Int32 kGlyphLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

// One character of UTF-8; a broken sequence is one U+FFFD for its first byte.
char32_t decode(std::string_view text, std::size_t& i)
{
    auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return extra == 0 ? lead : 0xFFFD;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

// Marks and format characters belong to the character before them and go with its font.
bool joinsPrevious(char32_t c)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        return true;
    default:
        return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
    }
}

} // namespace

namespace {

// A glyph's coverage as FreeType renders it at one offset within a pixel (26.6), kept in
// the smallest box of whole pixels around its control box. The renderer's coverage is the
// same for an outline moved by whole pixels, so drawing a kept mask at a whole-pixel place
// gives the bytes rendering the outline there gives; a line redrawn every frame (a score, a
// timer) loads and renders each of its shapes once.
struct GlyphMask {
    int left = 0;   // whole pixels right of the pen's pixel
    int bottom = 0; // whole pixels up from the baseline's pixel
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> cells; // bottom row first, as the outline's y runs
};

struct GlyphMaskKey {
    std::uint32_t id;
    std::int32_t fraction; // across in the low 6 bits, up in the next 6
    long strokeWidth;      // 26.6 line width of a stroke; -1 for a fill
    bool operator==(const GlyphMaskKey&) const = default;
};

struct GlyphMaskKeyHash {
    std::size_t operator()(const GlyphMaskKey& key) const
    {
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(key.id) << 32)
                                          ^ (static_cast<std::uint64_t>(key.strokeWidth) << 12)
                                          ^ static_cast<std::uint64_t>(key.fraction));
    }
};

} // namespace

struct TextFont::Face {
    std::shared_ptr<FontSource> source;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    // Outlines grown by this much (26.6) when bold was asked of a face that is not bold.
    FT_Pos emboldenStrength = 0;
    bool italic = false;
    double ascent = 0;
    double descent = 0;
    double emAscent = 0;
    double emDescent = 0;
    bool keepsMasks = true;
    std::unordered_map<GlyphMaskKey, GlyphMask, GlyphMaskKeyHash> masks;
    std::size_t maskBytes = 0;

    ~Face()
    {
        if (hb)
            hb_font_destroy(hb);
        if (ft)
            FontLibrary::shared().doneFace(ft);
    }
};

struct TextFont::Buffer {
    hb_buffer_t* buffer = hb_buffer_create();
    ~Buffer() { hb_buffer_destroy(buffer); }
};

TextFont::TextFont(double size, bool bold, bool italic)
    : m_size(size)
    , m_bold(bold)
    , m_italic(italic)
    , m_buffer(std::make_unique<Buffer>())
{
}

TextFont::~TextFont() = default;

std::unique_ptr<TextFont> TextFont::fromFamily(const std::string& family, double size, bool bold, bool italic)
{
    if (!(size > 0) || !(size <= kLargestSize))
        return nullptr;
    std::shared_ptr<FontSource> source = FontLibrary::shared().match(family, bold);
    if (!source)
        return nullptr;
    std::unique_ptr<TextFont> font(new TextFont(size, bold, italic));
    if (!font->addFace(std::move(source)))
        return nullptr;
    return font;
}

std::unique_ptr<TextFont> TextFont::fromGraphicsFont(const std::shared_ptr<GraphicsFont>& graphicsFont, double size,
                                                     bool bold, bool italic)
{
    if (!graphicsFont || !(size > 0) || !(size <= kLargestSize))
        return nullptr;
    std::unique_ptr<TextFont> font(new TextFont(size, bold, italic));
    if (!font->addFace(graphicsFont->source()))
        return nullptr;
    return font;
}

TextFont::Face* TextFont::addFace(std::shared_ptr<FontSource> source)
{
    auto face = std::make_unique<Face>();
    face->source = std::move(source);
    face->ft = FontLibrary::shared().newFace(*face->source);
    if (!face->ft)
        return nullptr;
    FT_F26Dot6 size26 = std::max<FT_F26Dot6>(1, std::lround(m_size * 64));
    if (FT_Set_Char_Size(face->ft, 0, size26, 72, 72))
        return nullptr;
    face->hb = hb_font_create(face->source->hbFace);
    hb_font_set_scale(face->hb, static_cast<int>(size26), static_cast<int>(size26));
    hb_font_extents_t extents {};
    hb_font_get_h_extents(face->hb, &extents);
    face->ascent = extents.ascender / 64.0;
    face->descent = -extents.descender / 64.0;
    // The typographic metrics when the font has them, else the line metrics, normalised to
    // the em.
    double up = face->ascent;
    double down = face->descent;
    if (auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->sTypoAscender - os2->sTypoDescender > 0) {
        up = os2->sTypoAscender;
        down = -os2->sTypoDescender;
    }
    if (up + down > 0) {
        face->emAscent = m_size * up / (up + down);
        face->emDescent = m_size * down / (up + down);
    } else {
        face->emAscent = m_size;
    }
    if (m_bold && !face->source->bold)
        face->emboldenStrength = std::max<FT_Pos>(1, size26 / 24);
    face->italic = m_italic;
    face->keepsMasks = m_keepsMasks;
    m_faces.push_back(std::move(face));
    return m_faces.back().get();
}

const std::string& TextFont::familyName() const
{
    return m_faces.front()->source->familyName;
}

double TextFont::ascent() const
{
    return m_faces.front()->ascent;
}

double TextFont::descent() const
{
    return m_faces.front()->descent;
}

double TextFont::emAscent() const
{
    return m_faces.front()->emAscent;
}

double TextFont::emDescent() const
{
    return m_faces.front()->emDescent;
}

std::size_t TextFont::faceIndexFor(char32_t character)
{
    hb_codepoint_t glyph = 0;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (hb_font_get_nominal_glyph(m_faces[i]->hb, character, &glyph))
            return i;
    }
    std::shared_ptr<FontSource> source = FontLibrary::shared().fallbackFor(character, m_bold);
    if (!source)
        return 0;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i]->source == source)
            return i;
    }
    return addFace(std::move(source)) ? m_faces.size() - 1 : 0;
}

int TextFont::faceFor(char32_t character)
{
    // Measuring the same characters again and again is the common case: the answer of the
    // cmap lookups (and of the fallback search) is remembered per character.
    FaceChoice& choice = m_choices[character % m_choices.size()];
    if (choice.character != character) {
        choice.character = character;
        choice.face = character >= 0x300 && joinsPrevious(character) ? -1 : static_cast<int>(faceIndexFor(character));
    }
    return choice.face;
}

template<typename Sink>
double TextFont::shape(std::string_view text, Sink&& sink)
{
    m_runs.clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = decode(text, i);
        int decided = faceFor(c);
        std::size_t face = decided >= 0 ? static_cast<std::size_t>(decided)
            : m_runs.empty()            ? faceIndexFor(c)
                                        : m_runs.back().face;
        if (!m_runs.empty() && m_runs.back().face == face)
            m_runs.back().length += i - start;
        else
            m_runs.push_back({start, i - start, face});
    }
    hb_buffer_t* buffer = m_buffer->buffer;
    double pen = 0;
    for (const Run& run : m_runs) {
        Face& face = *m_faces[run.face];
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(run.start),
                           static_cast<int>(run.length));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face.hb, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        double extra = face.emboldenStrength / 64.0;
        for (unsigned g = 0; g < count; ++g) {
            sink(face, infos[g].codepoint, pen + positions[g].x_offset / 64.0, positions[g].y_offset / 64.0);
            pen += positions[g].x_advance / 64.0 + extra;
        }
    }
    return pen;
}

double TextFont::measure(std::string_view utf8)
{
    return shape(utf8, [](Face&, std::uint32_t, double, double) {});
}

void TextFont::layout(std::string_view utf8, TextLine& line)
{
    line.m_glyphs.clear();
    line.m_ascent = ascent();
    line.m_descent = descent();
    line.m_width = shape(utf8, [&line](Face& face, std::uint32_t id, double x, double y) {
        line.m_glyphs.push_back({&face, id, x, y});
        line.m_ascent = std::max(line.m_ascent, face.ascent);
        line.m_descent = std::max(line.m_descent, face.descent);
    });
}

TextLine::TextLine() = default;
TextLine::~TextLine() = default;

namespace {

struct Coverage {
    std::uint8_t* cells;
    int width;
    int height;
};

// Adds a span's coverage the way painting the same colour over itself would: a + c - a c.
void addSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* target = static_cast<Coverage*>(user);
    int row = target->height - 1 - y;
    if (row < 0 || row >= target->height)
        return;
    std::uint8_t* cells = target->cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(target->width);
    for (int s = 0; s < count; ++s) {
        int from = std::max(0, static_cast<int>(spans[s].x));
        int to = std::min(target->width, spans[s].x + static_cast<int>(spans[s].len));
        unsigned c = spans[s].coverage;
        for (int x = from; x < to; ++x) {
            unsigned a = cells[x];
            cells[x] = static_cast<std::uint8_t>(a + c - (a * c + 127) / 255);
        }
    }
}

// Kept masks per face stop at this many bytes (the face forgets them all and starts again),
// and a glyph larger than kLargestKeptMask cells is rendered where it goes each time.
constexpr std::size_t kKeptMaskBytes = 4 << 20;
constexpr std::size_t kLargestKeptMask = 128 * 128;

// The glyph's outline as drawn: loaded, emboldened or skewed as the face asks, and stroked
// when a stroker is given; at the pen's whole-pixel origin. Null when there is none.
FT_Glyph loadOutline(TextFont::Face& face, std::uint32_t id, FT_Stroker stroker)
{
    const FT_Matrix skew {0x10000, static_cast<FT_Fixed>(std::lround(kItalicSkew * 65536)), 0, 0x10000};
    if (FT_Load_Glyph(face.ft, id, kGlyphLoadFlags))
        return nullptr;
    FT_GlyphSlot slot = face.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    if (face.emboldenStrength)
        FT_Outline_EmboldenXY(&slot->outline, face.emboldenStrength, face.emboldenStrength);
    if (face.italic)
        FT_Outline_Transform(&slot->outline, &skew);
    FT_Glyph outlineGlyph = nullptr;
    if (FT_Get_Glyph(slot, &outlineGlyph))
        return nullptr;
    if (stroker && FT_Glyph_Stroke(&outlineGlyph, stroker, 1)) {
        FT_Done_Glyph(outlineGlyph);
        return nullptr;
    }
    return outlineGlyph;
}

FT_Outline* outlineOf(FT_Glyph glyph)
{
    return &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
}

// Renders the outline, moved by (fractionX, fractionY) in 26.6, into a mask of the whole
// pixels around it. Empty (no cells) for an outline with no points.
GlyphMask renderMask(FT_Library library, FT_Outline* outline, FT_Pos fractionX, FT_Pos fractionY)
{
    GlyphMask mask;
    FT_Outline_Translate(outline, fractionX, fractionY);
    if (outline->n_points <= 0)
        return mask;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    // One pixel of margin each side: the renderer may touch the cell its edge ends on.
    mask.left = static_cast<int>(box.xMin >> 6) - 1;
    mask.bottom = static_cast<int>(box.yMin >> 6) - 1;
    mask.width = static_cast<int>((box.xMax + 63) >> 6) + 1 - mask.left;
    mask.height = static_cast<int>((box.yMax + 63) >> 6) + 1 - mask.bottom;
    FT_Outline_Translate(outline, -FT_Pos(mask.left) * 64, -FT_Pos(mask.bottom) * 64);
    mask.cells.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    Coverage target {mask.cells.data(), mask.width, mask.height};
    FT_Raster_Params params {};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = addSpans;
    params.user = &target;
    params.clip_box = {0, 0, mask.width, mask.height};
    FT_Outline_Render(library, outline, &params);
    return mask;
}

// Adds the mask, its pen pixel at (penX, penY) (y up from the bottom edge), as addSpans adds
// a span's coverage.
void addMask(const GlyphMask& mask, const Coverage& target, int penX, int penY)
{
    int fromX = std::max(0, penX + mask.left);
    int toX = std::min(target.width, penX + mask.left + mask.width);
    for (int row = 0; row < mask.height; ++row) {
        // Mask rows run top first, as the target's.
        int up = penY + mask.bottom + (mask.height - 1 - row);
        int targetRow = target.height - 1 - up;
        if (targetRow < 0 || targetRow >= target.height || fromX >= toX)
            continue;
        const std::uint8_t* from = mask.cells.data()
            + static_cast<std::size_t>(row) * static_cast<std::size_t>(mask.width) + (fromX - penX - mask.left);
        std::uint8_t* cells = target.cells
            + static_cast<std::size_t>(targetRow) * static_cast<std::size_t>(target.width);
        for (int x = fromX; x < toX; ++x) {
            unsigned a = cells[x];
            unsigned c = *from++;
            cells[x] = static_cast<std::uint8_t>(a + c - (a * c + 127) / 255);
        }
    }
}

} // namespace

void TextFont::keepGlyphMasks(bool keep)
{
    m_keepsMasks = keep;
    for (auto& face : m_faces) {
        face->keepsMasks = keep;
        face->masks.clear();
        face->maskBytes = 0;
    }
}

bool TextLine::draw(std::uint8_t* pixels, int width, int height, double originX, double baselineFromTop,
                    std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool stroke, double lineWidth) const
{
    if (m_glyphs.empty() || !pixels || width <= 0 || height <= 0)
        return false;
    std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    m_coverage.assign(cells, 0);
    Coverage target {m_coverage.data(), width, height};

    FT_Library library = FontLibrary::shared().freetype();
    FT_Stroker stroker = nullptr;
    if (stroke) {
        if (!(lineWidth > 0) || FT_Stroker_New(library, &stroker))
            return false;
        FT_Stroker_Set(stroker, std::lround(lineWidth * 32), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    // Outline y runs up from the bitmap's bottom edge.
    double baselineFromBottom = height - baselineFromTop;

    FT_Raster_Params params {};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = addSpans;
    params.user = &target;
    params.clip_box = {0, 0, width, height};

    // Glyphs wholly outside the bitmap are not loaded: a line cut to the bitmap costs what
    // the bitmap holds, not what the text holds.
    double reach = 2 * (m_ascent + m_descent) + lineWidth;
    for (const Glyph& glyph : m_glyphs) {
        double x = std::floor((originX + glyph.x) * kPositionSteps + 0.5) / kPositionSteps;
        if (x - reach > width || x + reach < 0)
            continue;
        TextFont::Face& face = *glyph.face;
        FT_Pos penX = std::lround(x * 64);
        FT_Pos penY = std::lround((baselineFromBottom + glyph.y) * 64);
        GlyphMaskKey key {glyph.id, static_cast<std::int32_t>((penX & 63) | ((penY & 63) << 6)),
                          stroker ? std::lround(lineWidth * 32) : -1};
        if (face.keepsMasks) {
            auto kept = face.masks.find(key);
            if (kept != face.masks.end()) {
                addMask(kept->second, target, static_cast<int>(penX >> 6), static_cast<int>(penY >> 6));
                continue;
            }
        }
        FT_Glyph outlineGlyph = loadOutline(face, glyph.id, stroker);
        if (!outlineGlyph) {
            if (face.keepsMasks)
                face.masks.emplace(key, GlyphMask());
            continue;
        }
        FT_Outline* outline = outlineOf(outlineGlyph);
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        std::size_t area = static_cast<std::size_t>(((box.xMax - box.xMin) >> 6) + 4)
            * static_cast<std::size_t>(((box.yMax - box.yMin) >> 6) + 4);
        if (face.keepsMasks && area <= kLargestKeptMask) {
            GlyphMask mask = renderMask(library, outline, penX & 63, penY & 63);
            addMask(mask, target, static_cast<int>(penX >> 6), static_cast<int>(penY >> 6));
            if (face.maskBytes + mask.cells.size() > kKeptMaskBytes) {
                face.masks.clear();
                face.maskBytes = 0;
            }
            face.maskBytes += mask.cells.size();
            face.masks.emplace(key, std::move(mask));
        } else {
            FT_Outline_Translate(outline, penX, penY);
            FT_Outline_Render(library, outline, &params);
        }
        FT_Done_Glyph(outlineGlyph);
    }
    if (stroker)
        FT_Stroker_Done(stroker);

    // The premultiplied pixel of each of the 256 coverages, worked out once a line instead of
    // once a cell.
    std::uint8_t colours[256][4];
    for (unsigned a = 0; a < 256; ++a) {
        colours[a][0] = static_cast<std::uint8_t>((red * a + 127) / 255);
        colours[a][1] = static_cast<std::uint8_t>((green * a + 127) / 255);
        colours[a][2] = static_cast<std::uint8_t>((blue * a + 127) / 255);
        colours[a][3] = static_cast<std::uint8_t>(a);
    }
    for (std::size_t i = 0; i < cells; ++i)
        std::memcpy(pixels + i * 4, colours[m_coverage[i]], 4);
    return true;
}

} // namespace ostrel::platform
