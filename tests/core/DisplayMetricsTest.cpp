/*
 * Checks the process-wide numbers that map a page's canvas to the view: screen size in pixels,
 * window size in points, and the scale and offset of the main canvas. The setters for view size,
 * design size, style box and transform feed one shared static state, and the getters read what was
 * derived from it. Tests therefore reset that state around themselves and care about the order of
 * the setter calls, because a design size can also change the style size. A rotated transform
 * takes another path: it queues a task that asks the native context to fit the view.
 */
#include "runtime/core/DisplayMetrics.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/NativeContext.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using ostrel::DisplayMetrics;

namespace {

class DisplayMetricsTest : public ::testing::Test {
protected:
    void SetUp() override { DisplayMetrics::reset(); }
    void TearDown() override
    {
        DisplayMetrics::reset();
        // The context used below is a local object of its test. Clearing the pointer here keeps it
        // from dangling even when an ASSERT ends that test early.
        DisplayMetrics::setNativeContext(nullptr);
    }
};

} // namespace

TEST_F(DisplayMetricsTest, ScaleAndOffsetOfTheMainCanvas)
{
    // In the second row the style box covers 300 of 375 points, so scaleX is 0.8, and 600 of 667
    // points, so scaleY is about 0.9. The offsets go from points to the 750 x 1334 canvas: 10 /
    // 375 x 750 = 20 and 20 / 667 x 1334 = 40. The first row fills the view and gives the
    // identity.
    struct Case {
        int styleLeft, styleTop, styleWidth, styleHeight;
        float scaleX, scaleY, offsetX, offsetY;
    } cases[] = {
        {0, 0, 375, 667, 1, 1, 0, 0},
        {10, 20, 300, 600, 0.8f, 750.0f / 750 * 600 / 667, 20, 40},
    };
    for (const Case& c : cases) {
        // Style values of the previous row would otherwise still be set while the design size of
        // this one is applied.
        DisplayMetrics::reset();
        DisplayMetrics::setViewSize(375, 667, 2);
        DisplayMetrics::setDesignWidth(750);
        DisplayMetrics::setDesignHeight(1334);
        DisplayMetrics::setStyleWidth(c.styleWidth);
        DisplayMetrics::setStyleHeight(c.styleHeight);
        DisplayMetrics::setStyleLeft(c.styleLeft);
        DisplayMetrics::setStyleTop(c.styleTop);
        SCOPED_TRACE(c.styleWidth);
        EXPECT_EQ(DisplayMetrics::getScreenWidth(), 750);
        EXPECT_EQ(DisplayMetrics::getScreenHeight(), 1334);
        EXPECT_EQ(DisplayMetrics::getWindowInnerWidth(), 375);
        EXPECT_EQ(DisplayMetrics::getWindowInnerHeight(), 667);
        EXPECT_FLOAT_EQ(DisplayMetrics::getDevicePixelRatio(), 2);
        EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(DisplayMetrics::getScaleY(), c.scaleY);
        EXPECT_FLOAT_EQ(DisplayMetrics::getOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(DisplayMetrics::getOffsetY(), c.offsetY);
    }
}

TEST_F(DisplayMetricsTest, ViewSizeTruncatesToWholePixelsAndPoints)
{
    // 414.6 x 3 = 1243.8 becomes 1243 and 896.4 x 3 = 2689.2 becomes 2689. Rounding would give
    // 1244 for the width, and multiplying the already truncated 414 would give 1242.
    DisplayMetrics::setViewSize(414.6, 896.4, 3);
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 1243);
    EXPECT_EQ(DisplayMetrics::getScreenHeight(), 2689);
    EXPECT_EQ(DisplayMetrics::getWindowInnerWidth(), 414);
    EXPECT_EQ(DisplayMetrics::getWindowInnerHeight(), 896);

    // A scale that is not positive would divide by zero; it changes nothing.
    DisplayMetrics::setViewSize(100, 100, 0);
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 1243);
    EXPECT_FLOAT_EQ(DisplayMetrics::getDevicePixelRatio(), 3);
}

TEST_F(DisplayMetricsTest, NothingDividesByZeroBeforeTheViewSizeIsKnown)
{
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), 1);
    // No view size has been set yet, so these setters trigger the calculation while its divisor is
    // still unknown. The scale has to stay at 1 and the offset at 0 instead of becoming infinite
    // or NaN.
    DisplayMetrics::setDesignWidth(750);
    DisplayMetrics::setDesignHeight(1334);
    DisplayMetrics::setStyleLeft(10);
    DisplayMetrics::setTransform(2, 0, 0, 2, 5, 5);
    for (float value : {DisplayMetrics::getScaleX(), DisplayMetrics::getScaleY(), DisplayMetrics::getOffsetX(),
                        DisplayMetrics::getOffsetY()})
        EXPECT_TRUE(std::isfinite(value)) << value;
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), 1);
    EXPECT_FLOAT_EQ(DisplayMetrics::getOffsetX(), 0);

    // A design side of 0 keeps the identity scale on both axes.
    DisplayMetrics::setViewSize(375, 667, 2);
    // The design height is still 1334, so a single zero side is enough to switch off the scaling
    // of the other axis too.
    DisplayMetrics::setDesignWidth(0);
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), 1);
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleY(), 1);
}

TEST_F(DisplayMetricsTest, StyleSizeFromDesignStyleOrTransform)
{
    DisplayMetrics::setViewSize(375, 667, 2);
    // The sign of a style size is dropped, so -300 is stored as 300.
    DisplayMetrics::setStyleWidth(-300);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), 300);

    // A style size the page gave is left alone by a new design size...
    DisplayMetrics::setDesignWidth(640);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), 300);
    // ...and a style size still 0 takes the design size.
    DisplayMetrics::setDesignHeight(1136);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleHeight(), 1136);
    // The box of a canvas without a CSS size follows its size, as a browser lays it out.
    DisplayMetrics::setDesignHeight(1200);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleHeight(), 1200);
    DisplayMetrics::setDesignHeight(1136);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleHeight(), 1136);

    // After a transform without rotation the design size drives the style size.
    DisplayMetrics::setTransform(0.5f, 0, 0, 0.25f, 3, 4);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), 320);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleHeight(), 284);
    DisplayMetrics::setDesignWidth(750);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), 375);
    // 1333 x 0.25 = 333.25, and the style height loses the fraction.
    DisplayMetrics::setDesignHeight(1333);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleHeight(), 333);
    // The translation moves the canvas: (3 + 0) / 375 x 750.
    EXPECT_FLOAT_EQ(DisplayMetrics::getOffsetX(), 6);

    // A transform the page cannot mean is dropped whole.
    DisplayMetrics::setTransform(NAN, 0, 0, 1, 0, 0);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), 375);
}

TEST_F(DisplayMetricsTest, CanvasScaleFactorsAreStoredWithoutRecompute)
{
    DisplayMetrics::setViewSize(375, 667, 2);
    float scaleX = DisplayMetrics::getScaleX();
    // These factors are kept apart from the scale of the main canvas, so getScaleX() must give the
    // same value as before the call.
    DisplayMetrics::setCanvasScaleFactors(9, 2, 3);
    EXPECT_FLOAT_EQ(DisplayMetrics::getCanvasScaleFactorX(), 2);
    EXPECT_FLOAT_EQ(DisplayMetrics::getCanvasScaleFactorY(), 3);
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), scaleX);
    DisplayMetrics::reset();
    // The defaults are 1 and not 0 for the factors, the design width and the pixel ratio.
    EXPECT_FLOAT_EQ(DisplayMetrics::getCanvasScaleFactorX(), 1);
    EXPECT_EQ(DisplayMetrics::getDesignWidth(), 1);
    EXPECT_FLOAT_EQ(DisplayMetrics::getDevicePixelRatio(), 1);
}

namespace {

// Records the requested sizes instead of touching a view, so a test can tell when a request
// arrived and with which numbers.
class FittingContext : public ostrel::NativeContext {
public:
    void fitViewToScreen(std::int32_t width, std::int32_t height) override { calls.push_back({width, height}); }
    std::vector<std::pair<int, int>> calls;
};

} // namespace

TEST_F(DisplayMetricsTest, RotatedTransformAsksTheContextInALaterTask)
{
    // The request travels as a task, so a started task system has to exist before the transform is
    // set. The test then picks the moment of delivery with tasks.update().
    ostrel::AsyncTaskSystem tasks;
    ASSERT_TRUE(tasks.start());
    FittingContext context;
    DisplayMetrics::setNativeContext(&context);
    DisplayMetrics::setViewSize(375, 667, 2);
    DisplayMetrics::setDesignWidth(750);
    DisplayMetrics::setDesignHeight(1334);
    float scaleX = DisplayMetrics::getScaleX();
    float styleWidth = DisplayMetrics::getStyleWidth();

    // A quarter turn: the scaling terms are 0 and the other two are 1 and -1. It must leave scale
    // and style size alone, and the context must not be called from inside setTransform().
    DisplayMetrics::setTransform(0, 1, -1, 0, 0, 0);
    EXPECT_TRUE(context.calls.empty());
    EXPECT_FLOAT_EQ(DisplayMetrics::getScaleX(), scaleX);
    EXPECT_FLOAT_EQ(DisplayMetrics::getStyleWidth(), styleWidth);
    // The size is the one when the request was made.
    DisplayMetrics::setViewSize(667, 375, 2);

    tasks.update(0);
    ASSERT_EQ(context.calls.size(), 1u);
    // The size is in points, 375 x 667, not the 750 x 1334 pixels, and the turned view size set in
    // between does not replace it.
    EXPECT_EQ(context.calls[0], std::make_pair(375, 667));

    // A context gone before the task runs is not called.
    DisplayMetrics::setTransform(0, 1, -1, 0, 0, 0);
    // The task has to look up the context when it runs. A pointer remembered at request time would
    // still lead to a call here.
    DisplayMetrics::setNativeContext(nullptr);
    tasks.update(0);
    EXPECT_EQ(context.calls.size(), 1u);
}
