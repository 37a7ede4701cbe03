/*
 * Wraps font bytes as a shared font object and hands its registration to the one shared
 * FontLibrary.
 */
#include "platform/text/GraphicsFont.h"

#include "platform/text/FontLibrary.h"

namespace ostrel::platform {

std::shared_ptr<GraphicsFont> GraphicsFont::create(std::vector<std::uint8_t> bytes)
{
    std::shared_ptr<FontSource> source = FontLibrary::shared().sourceForBytes(std::move(bytes));
    if (!source)
        return nullptr;
    // Copied before the call below: its arguments may be evaluated in either order, and the move
    // empties source.
    std::string name = source->postScriptName;
    return std::shared_ptr<GraphicsFont>(new GraphicsFont(std::move(source), std::move(name)));
}

GraphicsFont::GraphicsFont(std::shared_ptr<FontSource> source, std::string postScriptName)
    : m_source(std::move(source))
    , m_postScriptName(std::move(postScriptName))
{
}

GraphicsFont::~GraphicsFont() = default;

const std::string& GraphicsFont::familyName() const
{
    return m_source->familyName;
}

bool registerGraphicsFont(const std::shared_ptr<GraphicsFont>& font, std::string* error)
{
    // A null font returns false before the library is reached, leaving error unwritten.
    return font && FontLibrary::shared().registerFont(font, error);
}

void unregisterGraphicsFont(const GraphicsFont& font)
{
    FontLibrary::shared().unregisterFont(font);
}

} // namespace ostrel::platform
