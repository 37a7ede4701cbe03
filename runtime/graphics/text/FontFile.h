#pragma once

// A font file registered with the text engine while it lives, so that its
// PostScript and family names draw with it. Made and cached by FontCache;
// a face made from the file holds it too.

#include <memory>
#include <string>

namespace ostrel {

namespace platform {
class GraphicsFont;
}

class FontCache;

class FontFile {
public:
    // The cache's file with one more holder, or the file read and registered; null when it
    // cannot be read or is no font.
    static std::shared_ptr<FontFile> load(const std::string& path, FontCache& cache);

    // Registers the font; a failed registration is logged and the file used anyway.
    FontFile(std::string path, std::shared_ptr<platform::GraphicsFont> graphicsFont);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::string& path() const { return m_path; }
    const std::shared_ptr<platform::GraphicsFont>& graphicsFont() const { return m_graphicsFont; }
    const std::string& postScriptName() const;

private:
    std::string m_path;
    std::shared_ptr<platform::GraphicsFont> m_graphicsFont;
    bool m_registered = false;
};

} // namespace ostrel
