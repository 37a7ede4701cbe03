#include "platform/ui/Layer.h"

#include <algorithm>

namespace ostrel::platform {

Layer::~Layer()
{
    for (const auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    insertSublayer(layer, m_sublayers.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index)
{
    if (!layer || layer.get() == this)
        return;
    // An ancestor below itself would make the tree a cycle of owners.
    for (const Layer* up = m_superlayer; up; up = up->m_superlayer) {
        if (up == layer.get())
            return;
    }
    // Held while it moves: its old superlayer may own the last reference.
    std::shared_ptr<Layer> keep = layer;
    layer->removeFromSuperlayer();
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superlayer = this;
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    m_superlayer = nullptr;
    // The erased entry may be the last owner of this layer: nothing is touched after it.
    auto& siblings = parent->m_sublayers;
    auto found = std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
    if (found == siblings.end())
        return;
    std::shared_ptr<Layer> last = std::move(*found);
    siblings.erase(found);
}

} // namespace ostrel::platform
