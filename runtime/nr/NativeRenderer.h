#pragma once

// The native display-list renderer's life in a context: made by the page
// (ostrel_native.nrInit), torn down by the context's stop. For now only the
// life is kept; the display list and its GL renderer come with the renderer.

namespace ostrel {

// Marks the current context's native renderer as active, so it takes no main canvas from then on.
void createRenderer();
void destroyRenderer();
bool rendererExistsForTesting();

} // namespace ostrel
