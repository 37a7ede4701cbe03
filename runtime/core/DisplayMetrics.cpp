/*
 * Holds the view, design and CSS box sizes in one static record and derives from them the scale
 * and offset that place the main canvas on the screen. Setters that change an input of that
 * mapping store it and then run recompute(), so the getters only read finished values and can be
 * called in any order. The CSS size has three sources: the design size by default, a size the page
 * gave, or the design size put through a stored transform. A transform with rotation or skew
 * leaves the record alone and becomes a request to the native context, posted to the main-thread
 * queue.
 */
#include "runtime/core/DisplayMetrics.h"

#include "platform/foundation/SaturatingCast.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/NativeContext.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ostrel {

namespace {

struct Values {
    std::int32_t windowInnerWidth = 0;
    std::int32_t windowInnerHeight = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    // Starts at 1, not 0, because recompute() divides by the design size and treats 0 as unknown.
    std::int32_t designWidth = 1;
    std::int32_t designHeight = 1;
    std::int32_t styleLeft = 0;
    std::int32_t styleTop = 0;
    std::int32_t styleWidth = 0;
    std::int32_t styleHeight = 0;
    // The identity matrix. Only transforms with b and c both 0 are ever stored, so these two stay
    // 0.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    float devicePixelRatio = 1;
    float canvasScaleFactor0 = 1;
    float canvasScaleFactorX = 1;
    float canvasScaleFactorY = 1;
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;
    float offsetY = 0;
    // Once set, a change of design size derives the CSS size from the transform again, even over a
    // size the page gave; only reset() clears it.
    bool transformSet = false;
    // The page gave the CSS size; until then the canvas's box is its own size, whatever
    // size the canvas takes later.
    bool styleWidthGiven = false;
    bool styleHeightGiven = false;
};

Values s_values;
// Kept outside Values so that reset() does not lose it.
NativeContext* s_nativeContext = nullptr;

// std::abs of the smallest int32 overflows, which is undefined, so that one value maps to
// 2147483647.
std::int32_t absolute(std::int32_t value)
{
    return value == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                             : std::abs(value);
}

} // namespace

std::int32_t DisplayMetrics::getWindowInnerWidth()
{
    return s_values.windowInnerWidth;
}
std::int32_t DisplayMetrics::getWindowInnerHeight()
{
    return s_values.windowInnerHeight;
}
std::int32_t DisplayMetrics::getScreenWidth()
{
    return s_values.screenWidth;
}
std::int32_t DisplayMetrics::getScreenHeight()
{
    return s_values.screenHeight;
}
std::int32_t DisplayMetrics::getDesignWidth()
{
    return s_values.designWidth;
}
std::int32_t DisplayMetrics::getDesignHeight()
{
    return s_values.designHeight;
}
float DisplayMetrics::getStyleLeft()
{
    return static_cast<float>(s_values.styleLeft);
}
float DisplayMetrics::getStyleTop()
{
    return static_cast<float>(s_values.styleTop);
}
float DisplayMetrics::getStyleWidth()
{
    return static_cast<float>(s_values.styleWidth);
}
float DisplayMetrics::getStyleHeight()
{
    return static_cast<float>(s_values.styleHeight);
}
float DisplayMetrics::getDevicePixelRatio()
{
    return s_values.devicePixelRatio;
}
float DisplayMetrics::getCanvasScaleFactorX()
{
    return s_values.canvasScaleFactorX;
}
float DisplayMetrics::getCanvasScaleFactorY()
{
    return s_values.canvasScaleFactorY;
}
float DisplayMetrics::getScaleX()
{
    return s_values.scaleX;
}
float DisplayMetrics::getScaleY()
{
    return s_values.scaleY;
}
float DisplayMetrics::getOffsetX()
{
    return s_values.offsetX;
}
float DisplayMetrics::getOffsetY()
{
    return s_values.offsetY;
}

// Only the width follows: a stored transform has b == 0, so the design height adds nothing to it.
// With a = 0.5, a design width of 640 gives a CSS width of 320. The sum is taken in double because
// float cannot hold every int32 exactly.
void DisplayMetrics::setDesignWidth(std::int32_t width)
{
    Values& v = s_values;
    v.designWidth = width;
    if (v.transformSet)
        v.styleWidth = platform::saturatingCast<std::int32_t>(double(v.a) * v.designWidth
                                                              + double(v.b) * v.designHeight);
    else if (!v.styleWidthGiven)
        v.styleWidth = width;
    recompute();
}

void DisplayMetrics::setDesignHeight(std::int32_t height)
{
    Values& v = s_values;
    v.designHeight = height;
    if (v.transformSet)
        v.styleHeight = platform::saturatingCast<std::int32_t>(double(v.c) * v.designWidth
                                                               + double(v.d) * v.designHeight);
    else if (!v.styleHeightGiven)
        v.styleHeight = height;
    recompute();
}

void DisplayMetrics::setStyleLeft(std::int32_t left)
{
    s_values.styleLeft = left;
    recompute();
}

void DisplayMetrics::setStyleTop(std::int32_t top)
{
    s_values.styleTop = top;
    recompute();
}

void DisplayMetrics::setStyleWidth(std::int32_t width)
{
    s_values.styleWidth = absolute(width);
    // From now on a new design width no longer changes the CSS width, unless a transform is
    // stored.
    s_values.styleWidthGiven = true;
    recompute();
}

void DisplayMetrics::setStyleHeight(std::int32_t height)
{
    s_values.styleHeight = absolute(height);
    s_values.styleHeightGiven = true;
    recompute();
}

void DisplayMetrics::setTransform(float a, float b, float c, float d, float tx, float ty)
{
    Values& v = s_values;
    // A transform the page could not mean (NaN or infinite parts) would turn
    // every mapped rectangle into garbage; it is dropped whole.
    for (float value : {a, b, c, d, tx, ty}) {
        if (!std::isfinite(value))
            return;
    }
    // Scale and translation only. The CSS box becomes the design size times a and d, replacing any
    // size given before; tx and ty act later, in recompute().
    if (b == 0 && c == 0) {
        v.a = a;
        v.b = b;
        v.c = c;
        v.d = d;
        v.tx = tx;
        v.ty = ty;
        v.styleWidth = platform::saturatingCast<std::int32_t>(double(v.designWidth) * a + double(v.designHeight) * b);
        v.styleHeight = platform::saturatingCast<std::int32_t>(double(v.designWidth) * c + double(v.designHeight) * d);
        v.transformSet = true;
        recompute();
        return;
    }
    // A canvas turned by a quarter: the view is resized instead, after this
    // call has returned to script. The context is looked up when the task
    // runs, so one stopped meanwhile is not called.
    std::int32_t width = v.windowInnerWidth;
    // Both sizes are copied into the task, so it passes on the window as it was at this call, even
    // if the view changes before the queue is drained.
    std::int32_t height = v.windowInnerHeight;
    AsyncTaskSystem::runOnMainThread([width, height] {
        if (s_nativeContext)
            s_nativeContext->fitViewToScreen(width, height);
    });
}

void DisplayMetrics::setViewSize(double width, double height, double scale)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // the division below relies on it.
    if (!(scale > 0) || !std::isfinite(scale))
        return;
    Values& v = s_values;
    v.devicePixelRatio = static_cast<float>(scale);
    v.screenWidth = platform::saturatingCast<std::int32_t>(width * scale);
    v.screenHeight = platform::saturatingCast<std::int32_t>(height * scale);
    // Derived back from the whole pixel count rather than taken from `width`, so that window and
    // screen describe the same drawable: 375 points at scale 3 give 1125 pixels, and 1125 / 3
    // gives 375 again.
    v.windowInnerWidth = platform::saturatingCast<std::int32_t>(v.screenWidth / scale);
    v.windowInnerHeight = platform::saturatingCast<std::int32_t>(v.screenHeight / scale);
    recompute();
}

// No recompute() here: neither scale nor offset depends on these factors.
void DisplayMetrics::setCanvasScaleFactors(float first, float x, float y)
{
    s_values.canvasScaleFactor0 = first;
    s_values.canvasScaleFactorX = x;
    s_values.canvasScaleFactorY = y;
}

void DisplayMetrics::reset()
{
    // The starting values already agree with each other (no window, scale 1, offset 0), so nothing
    // has to be derived.
    s_values = Values {};
}

void DisplayMetrics::recompute()
{
    Values& v = s_values;
    // Until the view's size is known an axis keeps the identity mapping, so
    // no reader ever sees an infinite or undefined scale.
    bool designKnown = v.designWidth != 0 && v.designHeight != 0;
    // Pixels per design unit times the share of the window the CSS box covers: screen 1280, design
    // 640, CSS width 320 and window 640 give 2 * 320 / 640 = 1. A zero in either design side
    // resets both axes to 1.
    if (designKnown && v.windowInnerWidth != 0)
        v.scaleX = (float(v.screenWidth) / float(v.designWidth)) * float(v.styleWidth) / float(v.windowInnerWidth);
    else
        v.scaleX = 1;
    if (designKnown && v.windowInnerHeight != 0)
        v.scaleY = (float(v.screenHeight) / float(v.designHeight)) * float(v.styleHeight) / float(v.windowInnerHeight);
    else
        v.scaleY = 1;
    // Translation and CSS position are added in points, then converted to pixels: 10 points in a
    // window of 320 with a screen of 640 give 20. The design size plays no part.
    v.offsetX = v.windowInnerWidth != 0 ? (v.tx + float(v.styleLeft)) / float(v.windowInnerWidth) * float(v.screenWidth)
                                        : 0;
    v.offsetY = v.windowInnerHeight != 0
        ? (v.ty + float(v.styleTop)) / float(v.windowInnerHeight) * float(v.screenHeight)
        : 0;
}

// The pointer is not owned. Set it to null before the context is destroyed, since a queued
// rotation task reads it when it runs.
void DisplayMetrics::setNativeContext(NativeContext* context)
{
    s_nativeContext = context;
}

NativeContext* DisplayMetrics::nativeContext()
{
    return s_nativeContext;
}

} // namespace ostrel
