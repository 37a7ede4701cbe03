#pragma once

// The font side of one 2D context (or of one native text query): the font
// source the context draws with, a family name or the local path of a font
// file found through the resource locator, and measuring with the shared face
// cache. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class FontCache;
class FontFace;
class ResourceLocator;

class TextRenderer {
public:
    // Without a locator a font text is taken as a local path as it is.
    TextRenderer(FontCache& cache, ResourceLocator* locator);

    void setFontFamily(const std::string& text);
    // The font a restored state names: it was resolved when it was set, so a resolution
    // still kept is used as it is, without asking the file system again.
    void restoreFontFamily(const std::string& text);
    // The context's frame is drawn: a kept resolution is checked against the file system
    // again the first time its text is set in the next frame (once a frame, not once a set:
    // a stage sets the same font for every text it draws).
    void frameEnded();
    const std::string& fontSource() const { return m_fontSource; }

    float measureText(std::string_view text, bool bold, bool italic, float size);
    float getTextHeight(bool bold, bool italic, float size);
    std::int32_t cutTextWithWidth(std::string_view text, bool bold, bool italic, float width, float size);

    // The face for the current font source at size and stroke width in device pixels.
    std::shared_ptr<FontFace> face(bool bold, bool italic, float size, float strokeWidth);
    FontCache& cache() const { return m_cache; }

private:
    FontCache& m_cache;
    ResourceLocator* m_locator;
    std::string m_fontSource;
    // The font source after mapCssFontFamily: the family of every face key.
    std::string m_family;
    std::string m_lastFontText;
    bool m_hasFontText = false;

    // The last few font texts and what they resolved to. A game that draws text between a
    // save and a restore switches between two fonts on every text it draws, and finding
    // whether a text names a font file walks the file system (the canonical path, a read of
    // every link on it); an entry is used again while whether its path exists still holds,
    // looked at once a frame.
    struct Resolution {
        std::string text;
        std::string path;
        bool pathExisted = false;
        bool checkedThisFrame = false;
        std::string fontSource;
        std::string family;
    };
    std::vector<Resolution> m_resolutions;

    void resolve(const std::string& text, bool checkKept);
};

} // namespace ostrel
