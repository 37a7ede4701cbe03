#pragma once

// ostrel_native.gameLoadFont and ostrel_native.getTextHeight, answered through
// the font cache of the graphics library.

#include <functional>

namespace ostrel {

class FontCache;
class ResourceLocator;
class ScriptRegistry;

// `locator` answers the page's resource locator when a query runs (null before a page).
void registerTextFunctions(ScriptRegistry& registry, FontCache& cache, std::function<ResourceLocator*()> locator);

} // namespace ostrel
