#pragma once

// The registration of one rendering context with a GL batch: the batch id the
// command stream selects it by. The context owns its entry and destroys it with
// itself; the entry holds its batch.

#include "runtime/graphics/gl/ContextAttachment.h"

#include <cstdint>

namespace ostrel {

class CanvasRenderingContext2D;
class GLBatch;
class WebGLRenderingContext;

class BatchContextEntry final : public ContextAttachment {
public:
    ~BatchContextEntry() override;
    BatchContextEntry(const BatchContextEntry&) = delete;
    BatchContextEntry& operator=(const BatchContextEntry&) = delete;

    GLBatch* owner() const { return m_owner; }
    std::int32_t batchId() const { return m_batchId; }
    WebGLRenderingContext* webglContext() const { return m_webglContext; }
    CanvasRenderingContext2D* context2d() const { return m_context2d; }

private:
    friend class GLBatch;
    // Takes a reference on the owner.
    BatchContextEntry(GLBatch& owner, WebGLRenderingContext* webgl, CanvasRenderingContext2D* context2d);

    GLBatch* m_owner;
    std::int32_t m_batchId = 0;
    WebGLRenderingContext* m_webglContext;
    CanvasRenderingContext2D* m_context2d;
};

} // namespace ostrel
