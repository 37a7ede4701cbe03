#include "platform/ui/Font.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/text/FontLibrary.h"

namespace ostrel::platform {

Font Font::fontWithName(const std::string& name, double size)
{
    if (name.empty())
        return systemFontOfSize(size);
    // The library always answers with some font. The name is known when the answer is that font,
    // or a font the name is mapped onto rather than the one every unknown name gets.
    auto& library = FontLibrary::shared();
    auto source = library.match(name, false);
    if (!source)
        return systemFontOfSize(size);
    if (equalsIgnoringAsciiCase(source->familyName, name) || equalsIgnoringAsciiCase(source->postScriptName, name))
        return {size, name};
    auto unknown = library.match("sans-serif", false);
    if (unknown && unknown->familyName != source->familyName)
        return {size, name};
    return systemFontOfSize(size);
}

} // namespace ostrel::platform
