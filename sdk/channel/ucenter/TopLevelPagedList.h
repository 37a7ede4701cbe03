#pragma once

// The user centre's paged lists whose replies carry "lists", "now_page" and "total_page" at
// their top level and no status (activities, server openings, guides). Rows are the server's
// dictionaries as they came.

#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/ucenter/PagedList.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class TopLevelPagedList : public PagedList<Value> {
protected:
    TopLevelPagedList(std::shared_ptr<const PageServices> services, std::string path);
    std::vector<Value> modelsFromPage(const Value* lists) const override;
};

} // namespace ostrel::channel
