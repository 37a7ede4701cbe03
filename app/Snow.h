#pragma once

// The loading screen's snow: a particle emitter with four identical snowflake
// cells, inserted at the bottom of another view's layer so the flakes fall over
// that view's picture. The object itself is never on screen; it only owns the
// emitter and its cells. Main thread only.

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace ostrel::platform {
class EmitterCell;
class EmitterLayer;
}

namespace ostrel::app {

class Snow : public platform::View {
public:
    // Creates the emitter with its cells and inserts it into the view's layer at index 0.
    void Init(platform::View& view);
    // Takes the emitter out of its superlayer and drops it and the cells.
    void Release();

    const std::shared_ptr<platform::EmitterLayer>& snowLayer() const { return m_snowLayer; }
    void setSnowLayer(std::shared_ptr<platform::EmitterLayer> layer) { m_snowLayer = std::move(layer); }
    const std::shared_ptr<std::vector<std::shared_ptr<platform::EmitterCell>>>& snow_array() const
    {
        return m_snowArray;
    }
    void setSnow_array(std::shared_ptr<std::vector<std::shared_ptr<platform::EmitterCell>>> cells)
    {
        m_snowArray = std::move(cells);
    }

private:
    std::shared_ptr<platform::EmitterLayer> m_snowLayer;
    std::shared_ptr<std::vector<std::shared_ptr<platform::EmitterCell>>> m_snowArray;
};

} // namespace ostrel::app
