/*
 * Measures an armature's content as the union of the boxes of its direct Bitmap and Mesh children,
 * each placed by the child's local matrix. The result is cached and served until remeasure is set
 * again, so a change to the children shows only after that flag is raised.
 */
#include "runtime/nr/display/ArmatureDisplay.h"

#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/Mesh.h"

#include <algorithm>

namespace ostrel::nr {

ArmatureDisplay::ArmatureDisplay(SceneTables& tables)
    : DisplayObjectContainer(tables, NodeKind::ArmatureDisplay)
{
}

void ArmatureDisplay::measureContentBounds(Rect& rect)
{
    if (!remeasure) {
        rect = cachedContentBounds;
        return;
    }
    remeasure = false;
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (DisplayObject* child : children()) {
        Rect box;
        if (child->kind() == NodeKind::Bitmap) {
            auto* bitmap = static_cast<Bitmap*>(child);
            // Children without a live texture add nothing to the bounds.
            if (!bitmap->texture().live())
                continue;
            box = {0, 0, bitmap->textureRecord.textureWidth, bitmap->textureRecord.textureHeight};
        } else if (child->kind() == NodeKind::Mesh) {
            auto* mesh = static_cast<Mesh*>(child);
            if (!mesh->texture().live() || mesh->vertices.size() < 2)
                continue;
            float boxMinX = 999999, boxMinY = 999999, boxMaxX = -999999, boxMaxY = -999999;
            // Vertices are x, y pairs, and the test on i + 1 ignores an unpaired last value.
            for (std::size_t i = 0; i + 1 < mesh->vertices.size(); i += 2) {
                boxMinX = std::min(boxMinX, mesh->vertices[i]);
                boxMaxX = std::max(boxMaxX, mesh->vertices[i]);
                boxMinY = std::min(boxMinY, mesh->vertices[i + 1]);
                boxMaxY = std::max(boxMaxY, mesh->vertices[i + 1]);
            }
            box = {boxMinX, boxMinY, boxMaxX - boxMinX, boxMaxY - boxMinY};
        } else {
            continue;
        }
        Rect placed = integerBounds(child->getLocalMatrix(), box);
        // The first box replaces the zeros instead of joining them: boxes spanning 50 to 60 and 70
        // to 80 give 50 to 80, not 0 to 80.
        if (!any) {
            minX = placed.x;
            minY = placed.y;
            maxX = placed.x + placed.width;
            maxY = placed.y + placed.height;
            any = true;
        } else {
            minX = std::min(minX, placed.x);
            minY = std::min(minY, placed.y);
            maxX = std::max(maxX, placed.x + placed.width);
            maxY = std::max(maxY, placed.y + placed.height);
        }
    }
    // With no measurable child the empty rectangle is cached too.
    cachedContentBounds = any ? Rect {minX, minY, maxX - minX, maxY - minY} : Rect {};
    rect = cachedContentBounds;
}

} // namespace ostrel::nr
