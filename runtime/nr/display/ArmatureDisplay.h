#pragma once

// The container of a skeletal animation: its content bounds are the union of
// its bitmaps' and meshes' boxes, measured again only after a child changed.

#include "runtime/nr/display/DisplayObjectContainer.h"

namespace ostrel::nr {

class ArmatureDisplay final : public DisplayObjectContainer {
public:
    explicit ArmatureDisplay(SceneTables& tables);

    bool remeasure = true;
    Rect cachedContentBounds;

    void measureContentBounds(Rect& rect) override;
};

} // namespace ostrel::nr
