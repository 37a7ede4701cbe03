#pragma once

// A small scene for decoder tests, with fixed ids: nodes 1 root container,
// 2 Bitmap, 3 container, 4 Mesh, 5 BitmapNode, 6 container; filter 1;
// bitmap data 1.

#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/BitmapNode.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/FilterData.h"
#include "runtime/nr/display/Mesh.h"
#include "runtime/nr/display/SceneTables.h"

#include <vector>

namespace ostrel::nr::test {

struct DecodeScene {
    SceneTables tables;
    // Destroyed after the nodes: its release queue then finds nothing left to free.
    DisplayList list {tables};
    DisplayObjectContainer root {tables};
    Bitmap bitmap {tables};
    DisplayObjectContainer group {tables};
    Mesh mesh {tables};
    BitmapNode bitmapNode {tables};
    DisplayObjectContainer other {tables};
    FilterData filter {tables.filters};
    BitmapDataRef data = list.createBitmapData();

    void apply(const std::vector<std::uint8_t>& bytes) { list.applyCommandBuffer(bytes.data(), bytes.size()); }
};

} // namespace ostrel::nr::test
