/*
 * Compares two RGBA pictures pixel by pixel and turns the outcome into a test failure with
 * pictures to look at. forEachMismatch does the matching for both comparePictures, which counts
 * the mismatches and remembers the worst, and paintMismatches, which marks them, so the painted
 * pixels are the counted ones. expectPictureMatches reads the reference, asks for the verdict,
 * clears old output and, on a failure, writes new files and reports.
 */
#include "tests/support/PictureCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <system_error>

using ostrel::platform::ScreenImage;

namespace ostrel::test {

namespace {

constexpr int tolerance = 16;
// Below this alpha a pixel is all but invisible, so its colour says nothing about the drawing.
constexpr int transparentAlpha = 8;

double neededShare(PictureMode mode)
{
    return mode == PictureMode::Text ? 0.93 : 0.965;
}

// The largest gap on a single channel, not a sum. For example 10,20,30,255 against 14,40,30,255
// gives 20, which is over the tolerance. Two pixels with alpha 8 and 0 give 0 whatever their
// colours, but with alpha 9 and 0 the colours count again.
int difference(const uint8_t* p, const uint8_t* q)
{
    if (p[3] <= transparentAlpha && q[3] <= transparentAlpha)
        return 0;
    int largest = 0;
    for (int k = 0; k < 4; ++k)
        largest = std::max(largest, std::abs(int(p[k]) - int(q[k])));
    return largest;
}

// Calls onMismatch(x, y, difference) for each pixel of actual that no reference pixel within one
// pixel of it matches; difference is the smallest over that neighbourhood. The sizes must agree.
template<typename OnMismatch>
void forEachMismatch(const ScreenImage& actual, const ScreenImage& reference, OnMismatch&& onMismatch)
{
    const int width = actual.width();
    const int height = actual.height();
    const uint8_t* a = actual.pixels().data();
    const uint8_t* r = reference.pixels().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = a + (static_cast<size_t>(y) * width + x) * 4;
            // The pixel's own position is always among those searched, so this start value is
            // replaced before it is looked at below.
            int best = INT_MAX;
            // The bounds are clamped to the picture, so a corner pixel has at most four candidates
            // instead of nine. Both loops stop at the first match; a mismatching pixel never stops
            // them early, so the value it reports is the true minimum.
            for (int yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1) && best > tolerance; ++yy) {
                for (int xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1) && best > tolerance; ++xx)
                    best = std::min(best, difference(p, r + (static_cast<size_t>(yy) * width + xx) * 4));
            }
            if (best > tolerance)
                onMismatch(x, y, best);
        }
    }
}

std::string hexColour(uint32_t rgba)
{
    std::ostringstream out;
    // Padding keeps leading zeros, so 0x00ff00 prints as 0000ff00 and the digits stay in their
    // channel positions.
    out << std::hex << std::setw(8) << std::setfill('0') << rgba;
    return out.str();
}

} // namespace

PictureComparison comparePictures(const ScreenImage& actual, const ScreenImage& reference, PictureMode mode)
{
    PictureComparison result;
    result.sameSize = actual.width() == reference.width() && actual.height() == reference.height();
    // An empty picture means nothing was drawn; there is nothing to pass.
    if (!result.sameSize || actual.isEmpty())
        return result;
    forEachMismatch(actual, reference, [&](int x, int y, int difference) {
        ++result.mismatching;
        // The strict comparison keeps the first pixel in reading order on a tie. Reported
        // differences are above the tolerance and the start value is 0, so the first mismatch
        // always fills the position.
        if (difference > result.worstDifference) {
            result.worstX = x;
            result.worstY = y;
            result.worstDifference = difference;
        }
    });
    // Written as the reference script computes it, so a share on the threshold rounds the same way.
    result.share = 1.0 - result.mismatching / (static_cast<double>(actual.width()) * actual.height());
    // In a 100x100 picture 300 mismatches give 0.97, which passes in either mode; 500 give 0.95,
    // which passes as Text but not as Shapes.
    result.pass = result.share >= neededShare(mode);
    return result;
}

ScreenImage paintMismatches(const ScreenImage& actual, const ScreenImage& reference)
{
    ScreenImage painted = actual;
    // The search indexes both pictures with the width and height of the first, so differing sizes
    // must be turned away before it.
    if (actual.width() != reference.width() || actual.height() != reference.height())
        return painted;
    auto& pixels = painted.pixels();
    // The comparison reads the untouched original while the copy is painted, so magenta never
    // enters it.
    forEachMismatch(actual, reference, [&](int x, int y, int) {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * actual.width() + x) * 4];
        p[0] = 0xff;
        p[1] = 0x00;
        p[2] = 0xff;
        p[3] = 0xff;
    });
    return painted;
}

std::filesystem::path pictureFailureDirectory()
{
    return std::filesystem::current_path() / "picture-failures";
}

PictureComparison expectPictureMatches(const ScreenImage& actual, const std::string& referencePng,
                                       const std::string& name, PictureMode mode, std::source_location where)
{
    namespace fs = std::filesystem;
    const fs::path actualPath = pictureFailureDirectory() / (name + ".actual.png");
    const fs::path diffPath = pictureFailureDirectory() / (name + ".diff.png");
    std::error_code ignored;
    auto reference = ScreenImage::readPng(referencePng);
    PictureComparison result;
    // An unreadable reference leaves the result at its defaults, where pass is false, and so ends
    // in a failure below.
    if (reference)
        result = comparePictures(actual, *reference, mode);
    // Files left by an earlier failure would show a reader a fault that is gone.
    fs::remove(actualPath, ignored);
    // Both removals come before the verdict is looked at, so a failure that writes no diff leaves
    // no old one beside the new actual picture.
    fs::remove(diffPath, ignored);
    if (result.pass)
        return result;

    std::ostringstream message;
    message << "picture " << name << " against " << referencePng << ": ";
    if (!reference) {
        message << "cannot read the reference";
    } else if (!result.sameSize) {
        message << "size " << actual.width() << "x" << actual.height() << ", reference " << reference->width() << "x"
                << reference->height();
    } else {
        message << "share " << std::fixed << std::setprecision(4) << result.share << ", need " << std::setprecision(3)
                << neededShare(mode) << ", " << result.mismatching << " pixels mismatching; worst (" << result.worstX
                << "," << result.worstY << ") off by " << result.worstDifference << ": actual "
                << hexColour(actual.pixel(result.worstX, result.worstY)) << ", reference there "
                << hexColour(reference->pixel(result.worstX, result.worstY));
    }
    // Made only on a failure, so a passing run creates no directory.
    fs::create_directories(actualPath.parent_path(), ignored);
    if (actual.writePng(actualPath.string()))
        message << "\n  actual: " << actualPath.string();
    else
        message << "\n  could not write the actual picture to " << actualPath.string();
    // With differing sizes paintMismatches would return a plain copy of the actual picture, so no
    // diff is written.
    if (reference && result.sameSize) {
        if (paintMismatches(actual, *reference).writePng(diffPath.string()))
            message << "\n  diff (mismatching pixels magenta): " << diffPath.string();
        else
            message << "\n  could not write the diff to " << diffPath.string();
    }
    // This failure is not fatal: the test goes on, and the caller still receives the result.
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << message.str();
    return result;
}

} // namespace ostrel::test
