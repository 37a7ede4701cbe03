#pragma once

// The top-level lists whose rows are links (activities, guides): the table fills the page, an
// empty view with the list's own text stands in the middle while page 1 has no rows, and a
// row opens its "openurl" in a web page on the navigation stack.

#include "sdk/channel/ucenter/TopLevelPagedList.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class LinkRowList : public TopLevelPagedList {
public:
    // Made on first use.
    std::shared_ptr<platform::View> tempView();

    void didSelectRow(platform::TableView&, int row) override;
    void viewWillLayoutSubviews() override;

protected:
    LinkRowList(std::shared_ptr<const PageServices> services, std::string path, std::string emptyText);
    void firstPageShown(const Value& reply) override;

private:
    std::string m_emptyText;
    std::shared_ptr<platform::View> m_tempView;
};

} // namespace ostrel::channel
