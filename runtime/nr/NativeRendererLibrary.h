#pragma once

// The native display-list renderer as the native context sees it: made and
// owned by the platform context. It owns the id tables of the scene's nodes
// and filters for its whole life, and the display list from the page's
// ostrel_native.nrInit until the context's stop; the GL renderer comes with
// its own step. Main thread.

#include "runtime/nr/display/SceneTables.h"

#include <memory>

namespace ostrel {

namespace nr {
class DisplayList;
}


class NativeContext;

class NativeRendererLibrary {
public:
    explicit NativeRendererLibrary(NativeContext& context);
    ~NativeRendererLibrary();
    NativeRendererLibrary(const NativeRendererLibrary&) = delete;
    NativeRendererLibrary& operator=(const NativeRendererLibrary&) = delete;

    // Makes a new display list (replacing an earlier one) and marks the
    // context's native renderer as active, so it takes no main canvas from then on.
    void createRenderer();
    void destroyRenderer();
    bool rendererExists() const { return m_displayList != nullptr; }

    nr::SceneTables& sceneTables() { return m_tables; }
    nr::DisplayList* displayList() const { return m_displayList.get(); }

private:
    NativeContext& m_context;
    // Declared before the display list: nodes and entries leave these tables as the list goes.
    nr::SceneTables m_tables;
    std::unique_ptr<nr::DisplayList> m_displayList;
};

} // namespace ostrel
