#include "runtime/graphics/text/TextBinding.h"

#include "runtime/core/FileSystem.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "runtime/script/ScriptRegistry.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel {

void registerTextFunctions(ScriptRegistry& registry, FontCache& cache, std::function<ResourceLocator*()> locator)
{
    // {"name": PostScript name, "path": disk path}: only a package resource has a disk path,
    // copied out of its package; anything else answers two empty texts.
    registry.addFunction("gameLoadFont", [&cache](const NativeArgs& a) {
        std::string path = FileSystem::getStaticFileDiskPath(a.text(0));
        std::string name = path.empty() ? std::string() : cache.getFontPostScriptName(path);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("name");
        writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        writer.Key("path");
        writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
        writer.EndObject();
        return a.makeString(std::string(buffer.GetString(), buffer.GetSize()));
    });
    // (font, sample text, size, bold, italic): the line height; the sample text does not matter.
    registry.addFunction("getTextHeight", [&cache, locator = std::move(locator)](const NativeArgs& a) {
        TextRenderer renderer(cache, locator ? locator() : nullptr);
        renderer.setFontFamily(a.text(0));
        return a.makeNumber(renderer.getTextHeight(a.flag(3), a.flag(4), a.f32(2)));
    });
}

} // namespace ostrel
