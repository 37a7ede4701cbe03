#pragma once

// One pass of a GLBatch over one flush: reads the words in place and runs each
// command of the list in GLBatchCommands.h once it is known to lie wholly within
// the flush and its target context is selected. The commands' handlers read their
// arguments through the accessors below, relative to the command being run.

#include "runtime/graphics/batch/BatchObject.h"
#include "runtime/graphics/batch/GLBatch.h"
#include "runtime/graphics/batch/GLBatchCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ostrel {

class BatchContextEntry;
class CanvasRenderingContext2D;
class Image;
class WebGLRenderingContext;

class GLBatchDecoder {
public:
    GLBatchDecoder(GLBatch& batch, const unsigned char* bytes, std::size_t words)
        : m_batch(batch)
        , m_bytes(bytes)
        , m_words(words)
    {
    }

    void run();

    // Word k of the command being run (0 is its id).
    std::uint32_t u(std::size_t k) const
    {
        std::uint32_t value;
        std::memcpy(&value, m_bytes + 4 * (m_at + k), 4);
        return value;
    }
    std::int32_t i(std::size_t k) const { return static_cast<std::int32_t>(u(k)); }
    // NaN arrives as 0, as it does through the script binding.
    float f(std::size_t k) const
    {
        float value;
        std::memcpy(&value, m_bytes + 4 * (m_at + k), 4);
        return value == value ? value : 0.0f;
    }
    bool lowByte(std::size_t k) const { return (u(k) & 0xFF) != 0; }
    // The string argument at word k (its NUL was found before the command ran).
    std::string text(std::size_t k) const
    {
        return std::string(reinterpret_cast<const char*>(m_bytes + 4 * (m_at + k)));
    }

    GLBatch& batch() const { return m_batch; }
    // The context the command's target names; only asked of commands with that target.
    WebGLRenderingContext& gl() const { return *m_gl; }
    CanvasRenderingContext2D& canvas() const { return *m_2d; }
    Image* image(std::uint32_t id) const;
    // Ends the pass after the command being run.
    void stop() { m_stopped = true; }
    void setCurrentContext(BatchContextEntry* entry) { m_batch.m_currentContext = entry; }

    // A placeholder a command needs bound to an object of `kind`; logs and answers null
    // otherwise.
    template<typename T>
    T* bound(std::uint32_t batchId, BatchObject::Kind kind) const
    {
        return static_cast<T*>(boundObject(batchId, kind));
    }
    // As bound, with batch id 0 meaning null: `ok` is false when the command must be skipped.
    template<typename T>
    T* boundOrNull(std::uint32_t batchId, BatchObject::Kind kind, bool& ok) const
    {
        ok = true;
        if (batchId == 0)
            return nullptr;
        T* object = bound<T>(batchId, kind);
        ok = object != nullptr;
        return object;
    }
    // Deletes take what is there, silently.
    template<typename T>
    T* existing(std::uint32_t batchId, BatchObject::Kind kind) const
    {
        BatchObject* placeholder = m_batch.findObject(static_cast<std::int32_t>(batchId));
        return placeholder ? static_cast<T*>(placeholder->objectOfKind(kind)) : nullptr;
    }
    void create(std::uint32_t batchId, BatchObject::Kind kind, ObjectRef<BoundObject> object) const;

private:
    BoundObject* boundObject(std::uint32_t batchId, BatchObject::Kind kind) const;
    // The words of the command at m_at when they all lie within the flush, else 0.
    std::size_t checkedLength(const glbatch::Command& command) const;
    // Points gl() or canvas() at the selected context the target needs; false when it is not there.
    bool selectTarget(glbatch::Target target);

    GLBatch& m_batch;
    const unsigned char* m_bytes;
    std::size_t m_words;
    std::size_t m_at = 0;
    WebGLRenderingContext* m_gl = nullptr;
    CanvasRenderingContext2D* m_2d = nullptr;
    bool m_stopped = false;
};

} // namespace ostrel
