/*
 * Ties a script object to an entry of the display list: creation points the entry's owner back at
 * the object, and destruction clears that pointer and queues the handle for release.
 */
#include "runtime/nr/NativeBitmapData.h"

#include "runtime/nr/NativeRendererLibrary.h"
#include "runtime/nr/display/DisplayList.h"

namespace ostrel::nr {

NativeBitmapData::NativeBitmapData(NativeRendererLibrary& library)
    : m_library(library)
{
}

ObjectRef<NativeBitmapData> NativeBitmapData::create(NativeRendererLibrary& library)
{
    ObjectRef<NativeBitmapData> made(new NativeBitmapData(library));
    if (DisplayList* list = library.displayList()) {
        made->m_handle = list->createBitmapData();
        if (BitmapDataEntry* entry = made->m_handle.entry())
            entry->owner = made.get();
    }
    return made;
}

NativeBitmapData::~NativeBitmapData()
{
    // A gone entry (disposed, or its display list deleted) needs nothing of the library.
    BitmapDataEntry* entry = m_handle.entry();
    if (!entry)
        return;
    // The entry can outlast this object while it waits in the queue, so its back pointer must go
    // first.
    entry->owner = nullptr;
    if (DisplayList* list = m_library.displayList())
        list->releaseQueue().addBitmapData(m_handle);
}

std::int32_t NativeBitmapData::nativeId() const
{
    BitmapDataEntry* entry = m_handle.entry();
    return entry ? entry->id() : -1;
}

} // namespace ostrel::nr
