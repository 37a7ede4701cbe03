#pragma once

// Judges a rendered picture against a reference PNG by the rule the browser-made
// references are held to: a pixel matches when some reference pixel within one pixel of it
// (3x3) is within 16 on each of R, G, B and A, or when both are near-transparent (alpha <= 8).
// Exact pixels are not the goal; rasterisers legitimately differ along edges and glyphs.

#include "platform/gl/ScreenImage.h"

#include <filesystem>
#include <source_location>
#include <string>

namespace ostrel::test {

enum class PictureMode {
    Shapes, // 96.5 % of pixels must match
    Text,   // 93 %: glyph outlines differ more between rasterisers than shapes do
};

struct PictureComparison {
    bool pass = false;
    bool sameSize = false;
    // Share of matching pixels, 0 to 1; 0 when the sizes differ.
    double share = 0;
    int mismatching = 0;
    // The mismatching pixel farthest from every reference pixel near it, the first in reading
    // order on a tie; -1 when every pixel matches. worstDifference is its largest channel difference.
    int worstX = -1;
    int worstY = -1;
    int worstDifference = 0;
};

PictureComparison comparePictures(const platform::ScreenImage& actual, const platform::ScreenImage& reference,
                                  PictureMode mode);

// The actual picture with each mismatching pixel painted opaque magenta; unchanged when the sizes differ.
platform::ScreenImage paintMismatches(const platform::ScreenImage& actual, const platform::ScreenImage& reference);

// picture-failures/ under the working directory, which under CTest is the build tree.
std::filesystem::path pictureFailureDirectory();

// Compares with the PNG at referencePng. On a failure it reports at the caller's line and writes
// <name>.actual.png and <name>.diff.png into pictureFailureDirectory(), naming both in the
// message; on a pass it removes any left there by an earlier run, so what lies there is current.
PictureComparison expectPictureMatches(const platform::ScreenImage& actual, const std::string& referencePng,
                                       const std::string& name, PictureMode mode = PictureMode::Shapes,
                                       std::source_location where = std::source_location::current());

} // namespace ostrel::test
