/*
 * Makes the display node behind a script object and gives it up when that object dies. The rows of
 * OSTREL_NODE_TYPES become two parallel arrays, through which makeNode gets from a type number to
 * a node class. create links object and node in both directions; the destructor cuts both links
 * before it hands the node's id over for release.
 */
#include "runtime/nr/NrNode.h"

#include "runtime/core/Log.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/NodeTypes.h"
#include "runtime/nr/display/ArmatureDisplay.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/Sprite.h"
#include "runtime/nr/display/TextField.h"

#include <iterator>

namespace ostrel::nr {

namespace {

// Gives every node class the same signature, so that kMakers can hold them all. The node belongs
// to the tables; callers get a plain pointer.
template<typename T>
DisplayObject* make(SceneTables& tables)
{
    return tables.nodes.make<T>(tables);
}

using Make = DisplayObject* (*)(SceneTables&);

#define OSTREL_NODE_TYPE_ROW(type, name, Node) NodeType {type, #name},
constexpr NodeType kNodeTypes[] = {OSTREL_NODE_TYPES(OSTREL_NODE_TYPE_ROW)};
#undef OSTREL_NODE_TYPE_ROW

#define OSTREL_NODE_TYPE_MAKE(type, name, Node) &make<Node>,
// Expanded from the same list as kNodeTypes, so a row number means the same type in both.
constexpr Make kMakers[] = {OSTREL_NODE_TYPES(OSTREL_NODE_TYPE_MAKE)};
#undef OSTREL_NODE_TYPE_MAKE

DisplayObject* makeNode(SceneTables& tables, std::int32_t type)
{
    // Type numbers have gaps, so the row is searched for: type 7 is row 2.
    for (std::size_t row = 0; row < std::size(kNodeTypes); ++row) {
        if (kNodeTypes[row].type == type)
            return kMakers[row](tables);
    }
    nativeLog(LogLevel::Error, "create unknown type(%d) node", type);
    return nullptr;
}

} // namespace

std::span<const NodeType> nodeTypes()
{
    return kNodeTypes;
}

NrNode::NrNode(NativeRendererLibrary& library, std::int32_t type)
    : m_library(library)
    , m_type(type)
{
}

ObjectRef<NrNode> NrNode::create(NativeRendererLibrary& library, std::int32_t type)
{
    ObjectRef<NrNode> made(new NrNode(library, type));
    SceneTables& tables = library.sceneTables();
    made->m_node = makeNode(tables, type);
    // An unknown type still yields a script object, with no node and native id 0.
    if (DisplayObject* node = made->m_node) {
        node->owner = made.get();
        // The type decides, not the class, because type 0 makes a DisplayObjectContainer too.
        if (type == kStageType) {
            // The stage: on stage from birth, and the root of the display list when one exists.
            node->onAddedToStage();
            if (DisplayList* list = tables.displayList)
                list->setRoot(node);
        }
    }
    return made;
}

NrNode::~NrNode()
{
    DisplayObject* node = std::exchange(m_node, nullptr);
    if (!node)
        return;
    // Cleared before the release, so the node no longer points at an object that is being
    // destroyed.
    node->owner = nullptr;
    SceneTables& tables = m_library.sceneTables();
    // A frame already decoded may still draw the node: it goes after that frame.
    if (DisplayList* list = tables.displayList)
        list->releaseQueue().addNode(node->id());
    else
        tables.releaseNode(node->id());
}

std::int32_t NrNode::nativeId() const
{
    return m_node ? m_node->id() : 0;
}

} // namespace ostrel::nr
