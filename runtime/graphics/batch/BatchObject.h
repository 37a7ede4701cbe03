#pragma once

// A placeholder for a WebGL object that script created while its calls are
// queued in the command stream: a small batch id now, the real object once the
// stream's create command has run. It holds its GL batch, and the WebGL object
// it was given. Main thread only.

#include "runtime/script/BoundObject.h"
#include "runtime/script/ObjectRef.h"

#include <cstdint>

namespace ostrel {

class GLBatch;

class BatchObject final : public BoundObject {
public:
    // What the placeholder stands for; Unbound until a create command ran.
    enum Kind : std::int32_t {
        Buffer = 0,
        Framebuffer = 1,
        Program = 2,
        Renderbuffer = 3,
        Shader = 4,
        Texture = 5,
        Unbound = 6,
    };

    // Takes a reference on the owner; the batch id is given at registration.
    explicit BatchObject(GLBatch& owner);
    ~BatchObject() override;
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    Kind kind() const { return m_kind; }
    std::int32_t batchId() const { return m_batchId; }
    void setBatchId(std::int32_t id) { m_batchId = id; }
    // The bound WebGL object, or null.
    BoundObject* object() const { return m_object.get(); }
    // The bound object when it is of `kind`, else null.
    BoundObject* objectOfKind(Kind kind) const { return m_kind == kind ? m_object.get() : nullptr; }
    // Adopts the reference of a newly created WebGL object; what was held before goes.
    void bind(Kind kind, ObjectRef<BoundObject> object);

private:
    GLBatch* m_owner;
    Kind m_kind = Unbound;
    ObjectRef<BoundObject> m_object;
    std::int32_t m_batchId = -1;
};

// The placeholder behind a script value of the BatchObject class, or null.
BatchObject* batchObjectOf(JSContextRef ctx, JSValueRef value);

} // namespace ostrel
