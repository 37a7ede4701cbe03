#pragma once

// The script object behind each of the engine's native display objects: it
// makes the display node of its type and owns it. When script lets it go,
// the node is released at once, or after the next executed frame while a
// display list exists (that frame may still draw it).

#include "runtime/nr/display/RecordOwner.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>

namespace ostrel {
class NativeRendererLibrary;
}

namespace ostrel::nr {

class DisplayObject;

class NrNode final : public BoundObject, public RecordOwner {
public:
    // The types are the rows of NodeTypes.h; any other logs and makes no node.
    static ObjectRef<NrNode> create(NativeRendererLibrary& library, std::int32_t type);
    ~NrNode() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    std::int32_t type() const { return m_type; }
    DisplayObject* node() const { return m_node; }
    // 0 without a node: no command acts on id 0.
    std::int32_t nativeId() const;
    // The node was released by other means (a release command, the tables going).
    void forgetRecord() override { m_node = nullptr; }

private:
    NrNode(NativeRendererLibrary& library, std::int32_t type);

    NativeRendererLibrary& m_library;
    std::int32_t m_type;
    DisplayObject* m_node = nullptr;
};

} // namespace ostrel::nr
