/*
 * Turns the font text a context sets into a font source and a family, and answers face and
 * measuring requests with them. Setting and restoring a font both go through resolve, which keeps
 * up to eight results so that switching between fonts seldom searches the file system. A face
 * request uses the family left by the last resolve, so the font has to be set before anything is
 * measured.
 */
#include "runtime/graphics/text/TextRenderer.h"

#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/FontFamily.h"
#include "runtime/web/loader/ResourceLocator.h"

#include <sys/stat.h>

namespace ostrel {

TextRenderer::TextRenderer(FontCache& cache, ResourceLocator* locator)
    : m_cache(cache)
    , m_locator(locator)
{
}

namespace {

constexpr std::size_t kKeptResolutions = 8;

bool pathExists(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

} // namespace

void TextRenderer::setFontFamily(const std::string& text)
{
    resolve(text, true);
}

void TextRenderer::restoreFontFamily(const std::string& text)
{
    resolve(text, false);
}

void TextRenderer::resolve(const std::string& text, bool checkKept)
{
    // Repeating the current text changes nothing and looks at no file. m_hasFontText lets a first
    // call with an empty text through, since m_lastFontText starts out empty.
    if (m_hasFontText && text == m_lastFontText)
        return;
    m_hasFontText = true;
    m_lastFontText = text;
    for (auto it = m_resolutions.begin(); it != m_resolutions.end(); ++it) {
        if (it->text != text)
            continue;
        if (!checkKept || it->checkedThisFrame || pathExists(it->path) == it->pathExisted) {
            // A restore does not set the mark, so the next set that reaches this entry still
            // checks the file.
            it->checkedThisFrame = it->checkedThisFrame || checkKept;
            m_fontSource = it->fontSource;
            m_family = it->family;
            return;
        }
        // The file has appeared or gone, so the text is resolved afresh below. The loop must end
        // here, as the erase invalidates the iterator.
        m_resolutions.erase(it);
        break;
    }
    std::string path = text;
    if (m_locator) {
        ResolvedResource resolved;
        path = m_locator->resolveUrl(text, &resolved) ? resolved.path : std::string();
    }
    // When the cache finds no font file for the path, the text itself is the source, as for a
    // plain family name.
    m_fontSource = !m_cache.fontFilePath(path).empty() ? path : text;
    m_family = mapCssFontFamily(m_fontSource);
    // The entry added first goes first; a hit does not move an entry.
    if (m_resolutions.size() >= kKeptResolutions)
        m_resolutions.erase(m_resolutions.begin());
    m_resolutions.push_back({text, path, pathExists(path), true, m_fontSource, m_family});
}

void TextRenderer::frameEnded()
{
    for (Resolution& resolution : m_resolutions)
        resolution.checkedThisFrame = false;
}

std::shared_ptr<FontFace> TextRenderer::face(bool bold, bool italic, float size, float strokeWidth)
{
    return FontFace::get({size, strokeWidth, m_family, bold, italic}, m_cache);
}

float TextRenderer::measureText(std::string_view text, bool bold, bool italic, float size)
{
    std::shared_ptr<FontFace> found = face(bold, italic, size, 0);
    return found ? found->width(text) : 0;
}

float TextRenderer::getTextHeight(bool bold, bool italic, float size)
{
    std::shared_ptr<FontFace> found = face(bold, italic, size, 0);
    return found ? found->lineHeight() : 0;
}

std::int32_t TextRenderer::cutTextWithWidth(std::string_view text, bool bold, bool italic, float width, float size)
{
    // Without a face the answer is -1, where the other two measurements give 0.
    std::shared_ptr<FontFace> found = face(bold, italic, size, 0);
    return found ? found->cutTextWithWidth(text, width) : -1;
}

} // namespace ostrel
