/*
 * Turns a key into a measured font and finds where a text must be cut to fit a width. init tries
 * the key's family text as a file path first and falls back to a family font, then copies the
 * metrics, so the getters need no further engine calls. Cutting measures prefixes through width,
 * and takes its cut points from the composed text, so a character made of several units is not
 * split.
 */
#include "runtime/graphics/text/FontFace.h"

#include "platform/text/ComposedText.h"
#include "platform/text/TextFont.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFile.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Family of the face used when a font file cannot be used.
constexpr const char* kDefaultFamily = "sans-serif";

} // namespace

std::shared_ptr<FontFace> FontFace::get(const FontKey& key, FontCache& cache)
{
    return cache.face(key);
}

std::shared_ptr<FontFace> FontFace::init(const FontKey& key, FontCache& cache)
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(key.size > 0) || !std::isfinite(key.size))
        return nullptr;
    std::shared_ptr<FontFace> face(new FontFace());
    face->m_size = key.size;
    face->m_strokeWidth = std::isfinite(key.strokeWidth) && key.strokeWidth > 0 ? key.strokeWidth : 0;
    face->m_bold = key.bold;
    face->m_italic = key.italic;

    // An empty path here means the text is a family name, which also decides the fallback family
    // below.
    std::string path = cache.fontFilePath(key.family);
    if (!path.empty()) {
        face->m_file = FontFile::load(path, cache);
        if (face->m_file)
            face->m_font = platform::TextFont::fromGraphicsFont(face->m_file->graphicsFont(), key.size, key.bold,
                                                                key.italic);
    }
    if (!face->m_font) {
        // A file that is no font draws with the default family rather than not at all.
        face->m_font = platform::TextFont::fromFamily(path.empty() ? key.family : kDefaultFamily, key.size, key.bold,
                                                      key.italic);
    }
    if (!face->m_font)
        return nullptr;
    face->m_familyName = face->m_font->familyName();
    face->m_ascent = static_cast<float>(face->m_font->ascent());
    face->m_descent = static_cast<float>(face->m_font->descent());
    face->m_emAscent = static_cast<float>(face->m_font->emAscent());
    face->m_emDescent = static_cast<float>(face->m_font->emDescent());
    return face;
}

FontFace::~FontFace() = default;

float FontFace::width(std::string_view text) const
{
    return static_cast<float>(m_font->measure(text));
}

std::int32_t FontFace::cutTextWithWidth(std::string_view text, float width) const
{
    float full = this->width(text);
    if (width >= full)
        return -1;
    // No width (NaN) fits nothing.
    if (!(width >= 0))
        width = 0;
    platform::ComposedText composed(text);
    std::size_t n = composed.length();
    if (n == 0)
        return -1;
    // A single unit that does not fit leaves an empty prefix, so there is nothing to search.
    if (n == 1)
        return 0;
    auto prefixWidth = [&](std::size_t units) { return this->width(composed.prefix(units)); };
    auto byteLength = [&](std::size_t units) { return static_cast<std::int32_t>(composed.prefix(units).size()); };

    // A first guess from the average character width, then a binary search between
    // composed-character boundaries.
    auto guess = static_cast<std::size_t>(std::max(1.0, std::trunc(static_cast<double>(width) / full * n)));
    // With ten characters of 10 pixels each and a width of 35, the guess is 3 and its prefix 30
    // wide. The search then runs between 3 and 10, tries 6 and 4, which are too wide, and ends at
    // 3.
    std::size_t d = composed.rangeAt(std::min(guess, n - 1)).start;
    float w = prefixWidth(d);
    std::size_t lo = 0;
    std::size_t hi = d;
    if (width >= w) {
        // Less than one pixel of room left ends the search early, which saves further measuring.
        if (width - w < 1)
            return byteLength(d);
        lo = d;
        hi = n;
    }
    while (lo < hi) {
        platform::ComposedText::Range middle = composed.rangeAt((lo + hi) / 2);
        std::size_t h = middle.start;
        // The midpoint fell inside the character that starts at lo, so its end is tried instead;
        // without this step lo would never advance. If that end reaches hi, no boundary is left
        // between them.
        if (h == lo) {
            h = middle.end;
            if (h >= hi)
                break;
        }
        float hw = prefixWidth(h);
        if (width >= hw) {
            lo = h;
            if (width - hw < 1)
                break;
        } else {
            hi = h;
        }
    }
    return byteLength(lo);
}

} // namespace ostrel
