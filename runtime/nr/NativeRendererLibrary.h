#pragma once

// The native display-list renderer as the native context sees it: made and
// owned by the platform context. For now only the renderer's life is kept:
// made by the page (ostrel_native.nrInit), torn down by the context's stop;
// the display list and its GL renderer come with the renderer. Main thread.

namespace ostrel {

class NativeContext;

class NativeRendererLibrary {
public:
    explicit NativeRendererLibrary(NativeContext& context);
    NativeRendererLibrary(const NativeRendererLibrary&) = delete;
    NativeRendererLibrary& operator=(const NativeRendererLibrary&) = delete;

    // Marks the context's native renderer as active, so it takes no main canvas from then on.
    void createRenderer();
    void destroyRenderer() { m_rendererExists = false; }
    bool rendererExists() const { return m_rendererExists; }

private:
    NativeContext& m_context;
    bool m_rendererExists = false;
};

} // namespace ostrel
