#pragma once

// The id tables every display node and filter enters for its whole life, and
// the display list they currently belong to. One per renderer library; every
// node, filter and display list is given it, nothing looks it up.

#include "runtime/web/IdTable.h"

namespace ostrel::nr {

class DisplayList;
class DisplayObject;
class FilterData;

struct SceneTables {
    IdTable nodes;
    IdTable filters;
    // Made by the page's nrInit, gone after the context stops.
    DisplayList* displayList = nullptr;

    DisplayObject* node(std::int32_t id) const { return static_cast<DisplayObject*>(nodes.lookup(id)); }
    FilterData* filter(std::int32_t id) const { return static_cast<FilterData*>(filters.lookup(id)); }
};

} // namespace ostrel::nr
