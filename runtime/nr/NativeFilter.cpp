/*
 * Makes a filter record in the scene tables with a pointer back to its script object, and gives it
 * up when that object dies: through the display list's release queue if there is a list, otherwise
 * at once.
 */
#include "runtime/nr/NativeFilter.h"

#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/FilterData.h"

namespace ostrel::nr {

NativeFilter::NativeFilter(NativeRendererLibrary& library)
    : m_library(library)
{
}

ObjectRef<NativeFilter> NativeFilter::create(NativeRendererLibrary& library)
{
    ObjectRef<NativeFilter> made(new NativeFilter(library));
    RecordTable<FilterData>& filters = library.sceneTables().filters;
    made->m_filter = filters.make<FilterData>(filters);
    // The object is returned even without a record; its nativeId is then 0.
    if (!made->m_filter)
        return made;
    made->m_filter->owner = made.get();
    return made;
}

NativeFilter::~NativeFilter()
{
    FilterData* filter = std::exchange(m_filter, nullptr);
    if (!filter)
        return;
    filter->owner = nullptr;
    SceneTables& tables = m_library.sceneTables();
    if (DisplayList* list = tables.displayList)
        list->releaseQueue().addFilter(filter->id());
    else
        tables.releaseFilter(filter->id());
}

std::int32_t NativeFilter::nativeId() const
{
    return m_filter ? m_filter->id() : 0;
}

} // namespace ostrel::nr
