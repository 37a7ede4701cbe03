/*
 * Uses the default page format and passes the rows on unconverted.
 */
#include "sdk/channel/ucenter/TopLevelPagedList.h"

namespace ostrel::channel {

TopLevelPagedList::TopLevelPagedList(std::shared_ptr<const PageServices> services, std::string path)
    : PagedList(std::move(services), std::move(path), {})
{
}

std::vector<Value> TopLevelPagedList::modelsFromPage(const Value* lists) const
{
    // Null gives no rows; anything else must be an array, because the result of asArray is
    // dereferenced.
    return lists ? *lists->asArray() : std::vector<Value> {};
}

} // namespace ostrel::channel
