#include "runtime/nr/NrNode.h"

#include "runtime/core/Log.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/ArmatureDisplay.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/ParticleSystem.h"
#include "runtime/nr/display/Sprite.h"
#include "runtime/nr/display/TextField.h"

namespace ostrel::nr {

namespace {

DisplayObject* makeNode(SceneTables& tables, std::int32_t type)
{
    switch (type) {
    case 0:
    case 13:
        return new DisplayObjectContainer(tables);
    case 1:
        return new Bitmap(tables);
    case 7:
        return new TextField(tables);
    case 8:
        return new Graphics(tables);
    case 9:
        return new Sprite(tables);
    case 10:
        return new GravityParticleSystem(tables);
    case 11:
        return new BitmapNode(tables);
    case 12:
        return new Mesh(tables);
    case 14:
        return new ArmatureDisplay(tables);
    default:
        nativeLog(LogLevel::Error, "create unknown type(%d) node", type);
        return nullptr;
    }
}

} // namespace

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
    if (DisplayObject* node = made->m_node) {
        node->owner = made.get();
        if (type == 13) {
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
