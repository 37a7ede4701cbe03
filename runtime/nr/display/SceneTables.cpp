/*
 * Deletes display records by id, in one pattern for nodes, filters and render buffers. The record
 * is looked up, its script owner is told to forget it while it still exists, and then the table
 * releases the id. releaseAll() does this for every id used, nodes first, and the destructor calls
 * it.
 */
#include "runtime/nr/display/SceneTables.h"

#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/RenderBuffer.h"

namespace ostrel::nr {

SceneTables::SceneTables() = default;

SceneTables::~SceneTables()
{
    releaseAll();
}

void SceneTables::releaseNode(std::int32_t id)
{
    DisplayObject* target = node(id);
    if (!target)
        return;
    if (target->owner)
        target->owner->forgetRecord();
    nodes.release(id);
}

void SceneTables::releaseFilter(std::int32_t id)
{
    FilterData* target = filter(id);
    if (!target)
        return;
    if (target->owner)
        target->owner->forgetRecord();
    filters.release(id);
}

void SceneTables::releaseRenderBuffer(std::int32_t id)
{
    RenderBuffer* target = renderBuffer(id);
    if (!target)
        return;
    if (target->owner)
        target->owner->forgetRecord();
    renderBuffers.release(id);
}

void SceneTables::releaseAll()
{
    // Ids count from 1 to used(); those already released find nothing and are skipped.
    for (std::uint64_t id = 1; id <= nodes.used(); ++id)
        releaseNode(static_cast<std::int32_t>(id));
    for (std::uint64_t id = 1; id <= filters.used(); ++id)
        releaseFilter(static_cast<std::int32_t>(id));
    for (std::uint64_t id = 1; id <= renderBuffers.used(); ++id)
        releaseRenderBuffer(static_cast<std::int32_t>(id));
}

} // namespace ostrel::nr
