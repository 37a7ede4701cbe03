#pragma once

// One process-wide set of values relating the runtime's three coordinate
// spaces: the view in points (the page's window), the drawable in pixels (what
// GL draws into) and the main canvas in its own pixels, placed by the canvas's
// CSS box and transform. From them come the scale and offset that map
// main-canvas pixels to screen pixels. Main thread only.

#include <cstdint>

namespace ostrel {

class NativeContext;

class DisplayMetrics {
public:
    static std::int32_t getWindowInnerWidth();
    static std::int32_t getWindowInnerHeight();
    static std::int32_t getScreenWidth();
    static std::int32_t getScreenHeight();
    static std::int32_t getDesignWidth();
    static std::int32_t getDesignHeight();
    static float getStyleLeft();
    static float getStyleTop();
    static float getStyleWidth();
    static float getStyleHeight();
    static float getDevicePixelRatio();
    static float getCanvasScaleFactorX();
    static float getCanvasScaleFactorY();
    static float getScaleX();
    static float getScaleY();
    static float getOffsetX();
    static float getOffsetY();

    static void setDesignWidth(std::int32_t width);
    static void setDesignHeight(std::int32_t height);
    static void setStyleLeft(std::int32_t left);
    static void setStyleTop(std::int32_t top);
    // Negative sizes are stored as their absolute value.
    static void setStyleWidth(std::int32_t width);
    static void setStyleHeight(std::int32_t height);
    // Scale and translation are stored; a rotated transform stores nothing and
    // asks the native context, in a later main-thread task, to fit the view
    // to the screen with the sides swapped.
    static void setTransform(float a, float b, float c, float d, float tx, float ty);
    // Points and the view's content scale; a scale that is not positive is ignored.
    static void setViewSize(double width, double height, double scale);
    // The first value is kept only; the renderer multiplies its size by x and y.
    static void setCanvasScaleFactors(float first, float x, float y);

    // Every value back to its start; the receiver of rotation requests stays.
    static void reset();
    // Derives scale and offset from the rest; every setter already calls it.
    static void recompute();

    // The context that receives rotation requests (null: none).
    static void setNativeContext(NativeContext* context);
    static NativeContext* nativeContext();
};

} // namespace ostrel
