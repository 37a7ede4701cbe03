#include "runtime/graphics/batch/BatchObject.h"

#include "runtime/graphics/batch/GLBatch.h"

namespace ostrel {

BatchObject::BatchObject(GLBatch& owner)
    : m_owner(&owner)
{
    m_owner->retain();
}

BatchObject::~BatchObject()
{
    // The WebGL object goes first: it may be the last holder of a GL name.
    m_owner->placeholderRebound(this, m_object.get(), nullptr);
    m_object.reset();
    m_owner->forgetObject(m_batchId);
    m_owner->release();
}

void BatchObject::bind(Kind kind, ObjectRef<BoundObject> object)
{
    m_owner->placeholderRebound(this, m_object.get(), object.get());
    m_object = std::move(object);
    m_kind = kind;
}

} // namespace ostrel
