#pragma once

// The cells a list view has made, by reuse identifier: the makers registered for each
// identifier and the cells a reload gave back. A cell remembers the identifier it was made
// for, so it goes back to the right pool; a cell without one is not kept.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::platform {

template<typename Cell>
class CellReusePool {
public:
    using Maker = std::function<std::shared_ptr<Cell>()>;

    void registerCell(const std::string& identifier, Maker maker) { m_makers[identifier] = std::move(maker); }

    // A cell given back earlier, or a new one from the identifier's maker; null for an
    // unknown identifier.
    std::shared_ptr<Cell> dequeue(const std::string& identifier)
    {
        auto& pool = m_reusable[identifier];
        if (!pool.empty()) {
            auto cell = std::move(pool.back());
            pool.pop_back();
            return cell;
        }
        auto maker = m_makers.find(identifier);
        if (maker == m_makers.end() || !maker->second)
            return nullptr;
        auto cell = maker->second();
        if (cell)
            cell->m_reuseIdentifier = identifier;
        return cell;
    }

    void giveBack(const std::shared_ptr<Cell>& cell)
    {
        if (!cell->m_reuseIdentifier.empty())
            m_reusable[cell->m_reuseIdentifier].push_back(cell);
    }

private:
    std::map<std::string, Maker> m_makers;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> m_reusable;
};

} // namespace ostrel::platform
