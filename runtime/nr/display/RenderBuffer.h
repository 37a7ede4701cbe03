#pragma once

// An offscreen target of the native renderer as the scene knows it: an id
// in the render-buffer table and the script object that made it. Its GL
// framebuffer and textures belong to the renderer.

#include <cstdint>

namespace ostrel::nr {

class NativeRenderBuffer;
struct SceneTables;

class RenderBuffer {
public:
    explicit RenderBuffer(SceneTables& tables);
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    std::int32_t id() const { return m_id; }
    NativeRenderBuffer* owner = nullptr;

private:
    SceneTables& m_tables;
    std::int32_t m_id;
};

} // namespace ostrel::nr
