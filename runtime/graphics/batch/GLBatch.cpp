/*
 * Runs queued command words through a decoder and keeps the two id tables those words refer to,
 * one for placeholders and one for contexts. The tables hold plain pointers: placeholders and
 * entries own themselves elsewhere, keep a reference on the batch, and take themselves out through
 * the forget calls as they are destroyed. The current context outlasts a single execute, so a
 * later stream may go on without selecting again.
 */
#include "runtime/graphics/batch/GLBatch.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/batch/BatchContextEntry.h"
#include "runtime/graphics/batch/GLBatchDecoder.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

ObjectRef<GLBatch> GLBatch::create(ImageSystem* images)
{
    return ObjectRef<GLBatch>(new GLBatch(images));
}

GLBatch::GLBatch(ImageSystem* images)
    : m_images(images)
{
}

GLBatch::~GLBatch() = default;

void GLBatch::execute(const void* bytes, std::size_t byteLength, std::int64_t count)
{
    if (count < 1 || !bytes)
        return;
    // The smaller of the two bounds wins, and a trailing partial word is dropped: a count of 10
    // with 22 bytes gives min(10, 5) = 5 words.
    std::size_t words = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(count), byteLength / 4));
    if (!words)
        return;
    std::uint32_t first;
    std::memcpy(&first, bytes, 4);
    // With no context selected, a stream must open with a select command; otherwise all of it is
    // dropped.
    if (!m_currentContext && first != glbatch::kSelectContext) {
        nativeLog(LogLevel::Error, "glbatch: gl context is lost");
        return;
    }
    // A command may drop the last script reference to this batch's objects, not to the batch.
    ObjectRef<GLBatch> keep = ObjectRef<GLBatch>::retained(this);
    GLBatchDecoder(*this, static_cast<const unsigned char*>(bytes), words).run();
}

std::vector<ObjectRef<BatchObject>> GLBatch::createBatchObjects(std::size_t count)
{
    std::vector<ObjectRef<BatchObject>> made;
    made.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        ObjectRef<BatchObject> object(new BatchObject(*this));
        std::int32_t id = m_objects.add(object.get());
        // On a full table the list comes back shorter than asked. The object dropped here still
        // has id -1, so its destructor removes nothing from the table.
        if (!id)
            break;
        object->setBatchId(id);
        made.push_back(std::move(object));
    }
    return made;
}

std::int32_t GLBatch::registerContext(WebGLRenderingContext& context)
{
    if (auto* entry = dynamic_cast<BatchContextEntry*>(context.batchEntry()); entry && entry->owner() == this)
        return entry->batchId();
    std::unique_ptr<BatchContextEntry> entry(new BatchContextEntry(*this, &context, nullptr));
    entry->m_batchId = m_contexts.add(entry.get());
    std::int32_t id = entry->m_batchId;
    // With id 0 the entry stays in the local pointer and is destroyed on return, leaving the
    // context's present entry as it was.
    if (id)
        context.setBatchEntry(std::move(entry));
    return id;
}

std::int32_t GLBatch::registerContext(CanvasRenderingContext2D& context)
{
    if (auto* entry = dynamic_cast<BatchContextEntry*>(context.batchEntry()); entry && entry->owner() == this)
        return entry->batchId();
    std::unique_ptr<BatchContextEntry> entry(new BatchContextEntry(*this, nullptr, &context));
    entry->m_batchId = m_contexts.add(entry.get());
    std::int32_t id = entry->m_batchId;
    if (id)
        context.setBatchEntry(std::move(entry));
    return id;
}

BatchObject* GLBatch::placeholderOf(const BoundObject* object) const
{
    if (!object)
        return nullptr;
    auto found = m_placeholders.find(object);
    return found == m_placeholders.end() ? nullptr : found->second;
}

void GLBatch::placeholderRebound(BatchObject* placeholder, const BoundObject* before, const BoundObject* after)
{
    if (before) {
        auto found = m_placeholders.find(before);
        // Two placeholders can be bound to one object, and the later takes the map slot. If A and
        // then B bind X, A's going must leave X mapped to B.
        if (found != m_placeholders.end() && found->second == placeholder)
            m_placeholders.erase(found);
    }
    if (after)
        m_placeholders[after] = placeholder;
}

BatchObject* GLBatch::findObject(std::int32_t batchId) const
{
    return static_cast<BatchObject*>(m_objects.lookup(batchId));
}

BatchContextEntry* GLBatch::findContext(std::int32_t batchId) const
{
    return static_cast<BatchContextEntry*>(m_contexts.lookup(batchId));
}

WebGLRenderingContext* GLBatch::currentWebGL() const
{
    return m_currentContext && !m_currentContext->context2d() ? m_currentContext->webglContext() : nullptr;
}

void GLBatch::forgetObject(std::int32_t batchId)
{
    if (batchId > 0)
        m_objects.remove(batchId);
}

void GLBatch::forgetContext(BatchContextEntry* entry)
{
    if (entry->batchId() > 0 && m_contexts.lookup(entry->batchId()) == entry)
        m_contexts.remove(entry->batchId());
    // Cleared so that no command reaches a destroyed context; the next stream must then select one
    // first.
    if (m_currentContext == entry)
        m_currentContext = nullptr;
}

} // namespace ostrel
