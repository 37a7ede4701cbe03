#pragma once

// The native half of GL batching. Script queues WebGL and Canvas 2D calls as
// 32-bit words (an id, then its arguments) and hands the words over in one call;
// execute decodes them and runs each command on the context the stream selected
// last. Objects script creates while its calls are queued are placeholders
// (BatchObject) that the stream's create commands bind later. Every command is
// checked to lie wholly within the words given before it runs, so hostile words
// cost a log line, never a read past the buffer. Main thread only.

#include "runtime/graphics/batch/BatchObject.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ObjectRef.h"
#include "runtime/web/IdTable.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrel {

class BatchContextEntry;
class CanvasRenderingContext2D;
class ImageSystem;
class WebGLRenderingContext;

class GLBatch final : public BoundObject {
public:
    // `images` finds the images the stream names by id; may be null (then none is found).
    static ObjectRef<GLBatch> create(ImageSystem* images);
    ~GLBatch() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    // Runs the first `count` words of `bytes` (little-endian words; byteLength bounds them).
    void execute(const void* bytes, std::size_t byteLength, std::int64_t count);

    // New unbound placeholders, each registered under its batch id.
    std::vector<ObjectRef<BatchObject>> createBatchObjects(std::size_t count);
    // Registers the context (once per batch; a later call answers the same id). 0 when the
    // table is full.
    std::int32_t registerContext(WebGLRenderingContext& context);
    std::int32_t registerContext(CanvasRenderingContext2D& context);

    BatchObject* findObject(std::int32_t batchId) const;
    // The live placeholder bound to `object`, or null.
    BatchObject* placeholderOf(const BoundObject* object) const;
    BatchContextEntry* findContext(std::int32_t batchId) const;
    BatchContextEntry* currentContext() const { return m_currentContext; }
    // The WebGL context of the current entry, or null (none, or a 2D one).
    WebGLRenderingContext* currentWebGL() const;

    // Called by the placeholders and entries as they go.
    void forgetObject(std::int32_t batchId);
    // Called by a placeholder whose bound object changes from `before` to `after` (either null).
    void placeholderRebound(BatchObject* placeholder, const BoundObject* before, const BoundObject* after);
    void forgetContext(BatchContextEntry* entry);

private:
    explicit GLBatch(ImageSystem* images);
    friend class GLBatchDecoder;

    ImageSystem* m_images;
    IdTable m_objects;
    // The placeholder bound to each object, for the calls that answer a bound object: a game
    // makes thousands of objects, and a scan of them all would cost each such call.
    std::unordered_map<const BoundObject*, BatchObject*> m_placeholders;
    IdTable m_contexts;
    BatchContextEntry* m_currentContext = nullptr;
};

// The GL batch behind a script value of its class, or null.
GLBatch* glBatchOf(JSContextRef ctx, JSValueRef value);
// Registers the script classes BatchObject and GLBatch on `target`; with no target only
// makes the classes.
void installGLBatchClasses(JSContextRef ctx, JSObjectRef target);

} // namespace ostrel
