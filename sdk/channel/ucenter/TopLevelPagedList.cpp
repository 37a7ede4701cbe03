#include "sdk/channel/ucenter/TopLevelPagedList.h"

#include "sdk/channel/ucenter/ReplyValue.h"

namespace ostrel::channel {

TopLevelPagedList::TopLevelPagedList(std::shared_ptr<const PageServices> services, std::string path)
    : PagedList(std::move(services), std::move(path), {})
{
}

std::vector<Value> TopLevelPagedList::modelsFromPage(const rapidjson::Value* lists) const
{
    std::vector<Value> rows;
    if (lists) {
        for (const rapidjson::Value& row : lists->GetArray())
            rows.push_back(valueFromReply(row));
    }
    return rows;
}

} // namespace ostrel::channel
