#pragma once

// The id tables every display node, filter and render buffer enters for its
// whole life, and the display list they currently belong to. One per renderer
// library; every record and display list is given it, nothing looks it up.

#include "runtime/nr/display/RecordTable.h"

#include <functional>
#include <map>
#include <string>

namespace ostrel {
class CanvasRenderingContext2D;
}

namespace ostrel::nr {

class DisplayList;
class DisplayObject;
class FilterData;
class RenderBuffer;
class UpdateCallbackList;

struct SceneTables {
    // Both out of line: the tables delete records, whose types are only declared here.
    SceneTables();
    SceneTables(const SceneTables&) = delete;
    SceneTables& operator=(const SceneTables&) = delete;
    // Deletes the records the tables own, while every table still stands.
    ~SceneTables();

    RecordTable<DisplayObject> nodes;
    RecordTable<FilterData> filters;
    RecordTable<RenderBuffer> renderBuffers;
    // Made by the page's nrInit, gone after the context stops.
    DisplayList* displayList = nullptr;
    // The renderer's offscreen 2D context, which measures and cuts text; none without a renderer.
    CanvasRenderingContext2D* textContext = nullptr;
    // Running particle systems advance on it each frame (the renderer library's list).
    UpdateCallbackList* updateCallbacks = nullptr;
    // Calls a method without arguments on the script object of a node's owner (none in
    // tests of records alone).
    std::function<void(DisplayObject& node, const char* method)> callNodeMethod;
    // How many bounds measures are under way, each inside its parent's (a container's measure
    // measures its children), and whether the depth limit was reported.
    std::int32_t measureDepth = 0;
    bool measureDepthWarned = false;

    // Font family -> font file the page named (the renderer library's map).
    const std::map<std::string, std::string>* customFonts = nullptr;

    // The file the page gave `family`, or the family itself.
    const std::string& fontFor(const std::string& family) const
    {
        if (customFonts) {
            auto found = customFonts->find(family);
            if (found != customFonts->end())
                return found->second;
        }
        return family;
    }

    DisplayObject* node(std::int32_t id) const { return nodes.find(id); }
    FilterData* filter(std::int32_t id) const { return filters.find(id); }
    RenderBuffer* renderBuffer(std::int32_t id) const { return renderBuffers.find(id); }

    // Deletes the record now, after its script object forgets it; ids that
    // name nothing are ignored, and a record the table does not own stays.
    void releaseNode(std::int32_t id);
    void releaseFilter(std::int32_t id);
    void releaseRenderBuffer(std::int32_t id);
    // Deletes every record the tables still own (their script objects keep
    // nothing): the tables are going.
    void releaseAll();
};

} // namespace ostrel::nr
