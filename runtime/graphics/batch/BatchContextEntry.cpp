/*
 * Each entry keeps its batch alive by a reference, and on destruction leaves the batch's table
 * before dropping that reference.
 */
#include "runtime/graphics/batch/BatchContextEntry.h"

#include "runtime/graphics/batch/GLBatch.h"

namespace ostrel {

BatchContextEntry::BatchContextEntry(GLBatch& owner, WebGLRenderingContext* webgl, CanvasRenderingContext2D* context2d)
    : m_owner(&owner)
    , m_webglContext(webgl)
    , m_context2d(context2d)
{
    m_owner->retain();
}

BatchContextEntry::~BatchContextEntry()
{
    m_owner->forgetContext(this);
    m_owner->release();
}

} // namespace ostrel
