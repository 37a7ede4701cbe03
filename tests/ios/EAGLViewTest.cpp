/*
 * Drives a view directly, without a run loop, and checks what its frame changes, layout passes and
 * touches do to the native context it is attached to. A fake context stands in for the runtime: it
 * counts entries and exits and records the resizes and touch deliveries that reach it, while its
 * GL context is real, so renderbuffer sizes can be read back. Screen scale and display metrics are
 * shared by the whole process, so the fixture resets them around each test. A test declares its
 * context before its view, so the view is destroyed first and never outlives the pointer it holds.
 */
#include "runtime/ios/OstrelEAGLView.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/TouchSystem.h"
#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/ios/EAGLContextScope.h"
#include "runtime/ios/EAGLViewContext.h"
#include "runtime/ios/iOSGLContext.h"

#include "platform/gl/EAGLContext.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace ostrel;
using ostrel::platform::EAGLContext;
using ostrel::platform::Rect;
using ostrel::platform::Screen;

namespace {

// One dispatch from the touch system, copied out because the callback receives bare pointers and a
// count.
struct Delivery {
    int type;
    std::vector<float> xs;
};

// Plays the native context the view is attached to: the screen's GL context
// behind the runtime's EAGL scope, and a started touch system whose deliveries
// the test reads.
class FakeViewContext final : public EAGLViewContext {
public:
    FakeViewContext()
        : touches(nullptr)
    {
        // The root GL context is made, and later released, with the runtime's EAGL context
        // current, as its GL objects belong to that context.
        scope.enterNativeContext();
        root = std::make_unique<iOSGLContext>();
        scope.exitNativeContext();
        touches.start();
        touches.setDispatchForTesting([this](int type, int count, const std::int64_t*, const float* xs, const float*) {
            deliveries.push_back({type, std::vector<float>(xs, xs + count)});
        });
    }
    ~FakeViewContext() override
    {
        scope.enterNativeContext();
        root.reset();
        scope.exitNativeContext();
    }

    void enterEAGLContext() override
    {
        // Counted here and not in the scope, so entries and exits show only what the view asked
        // for; the fake and colorWidth use the scope directly and leave the counts alone.
        ++entries;
        scope.enterNativeContext();
    }
    void exitEAGLContext() override
    {
        ++exits;
        scope.exitNativeContext();
    }
    iOSGLContext* rootGLContext() override { return root.get(); }
    TouchSystem* touchSystem() override { return withTouchSystem ? &touches : nullptr; }
    void hideTextInputForTouch() override { ++textInputHides; }
    void hideTextInput() override { }
    void onResize(std::int32_t width, std::int32_t height) override { resizes.emplace_back(width, height); }

    EAGLContextScope scope;
    std::unique_ptr<iOSGLContext> root;
    TouchSystem touches;
    // Cleared by a test to play a context whose touch system is not there.
    bool withTouchSystem = true;
    std::vector<Delivery> deliveries;
    std::vector<std::pair<int, int>> resizes;
    int entries = 0;
    int exits = 0;
    int textInputHides = 0;
};

class EAGLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered first, so TearDown can tell whether some entry left another context current.
        m_hostContext = EAGLContext::currentContext();
        DisplayMetrics::reset();
        Screen::main().resetForTesting();
        // Set after the reset, which would undo it, and before a view is created, as the view
        // takes its scale from the screen.
        Screen::main().setScaleForTesting(3);
    }
    void TearDown() override
    {
        DisplayMetrics::reset();
        Screen::main().resetForTesting();
        EXPECT_EQ(EAGLContext::currentContext(), m_hostContext) << "the host's context is back after every entry";
        // Restored even when the check above failed, so one leaked context does not spoil the next
        // test.
        EAGLContext::setCurrentContext(m_hostContext);
    }

    // As the run loop does between events.
    static void layoutPass(OstrelEAGLView& view) { view.layoutIfNeeded(); }

private:
    std::shared_ptr<EAGLContext> m_hostContext;
};

// Asks GL for the width of the colour renderbuffer's storage, in pixels, so a layout is judged by
// what was allocated and not by what the view says.
GLint colorWidth(FakeViewContext& context)
{
    context.scope.enterNativeContext();
    GLint width = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, context.root->colorRenderbuffer());
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    context.scope.exitNativeContext();
    return width;
}

} // namespace

TEST_F(EAGLViewTest, MadeWithTheScreensScaleAndSizesInPixels)
{
    auto view = OstrelEAGLView::create(Rect(0, 0, 100.7, 50.2));
    EXPECT_TRUE(view->isAvailable());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_TRUE(view->layer()->isOpaque());
    EXPECT_EQ(view->getCtx(), nullptr);
    EXPECT_EQ(view->contentScaleFactor(), 3);
    // Points are cut to whole numbers before scaling: 100.7 becomes 100, then 300, where scaling
    // first would give 302.
    EXPECT_EQ(view->getWidth(), 300);
    EXPECT_EQ(view->getHeight(), 150);
}

TEST_F(EAGLViewTest, EveryFrameChangeFeedsMetricsAndScriptAndLaysOutAgain)
{
    FakeViewContext context;
    auto view = OstrelEAGLView::create(Rect(0, 0, 100, 50));
    view->setCtx(&context);
    layoutPass(*view);
    EXPECT_EQ(colorWidth(context), 300);
    ASSERT_EQ(context.entries, 1);
    EXPECT_EQ(context.exits, 1);

    // Both sides change.
    view->setFrame(Rect(0, 0, 120.5, 60));
    // Here scaling comes first: 120.5 times 3 is 361.5, cut to 361, while the inner width stays in
    // points, 120.
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 361);
    EXPECT_EQ(DisplayMetrics::getScreenHeight(), 180);
    EXPECT_EQ(DisplayMetrics::getWindowInnerWidth(), 120);
    EXPECT_FLOAT_EQ(DisplayMetrics::getDevicePixelRatio(), 3);
    layoutPass(*view);
    EXPECT_EQ(colorWidth(context), 361);

    // One side alone still reaches the metrics, the script and the renderbuffers.
    view->setFrame(Rect(0, 0, 80, 60));
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 240);
    layoutPass(*view);
    EXPECT_EQ(colorWidth(context), 240);
    // Script gets sizes in points, and attaching the context reported none of its own.
    EXPECT_EQ(context.resizes, (std::vector<std::pair<int, int>> {{120, 60}, {80, 60}}));

    // The same frame passes through untouched.
    DisplayMetrics::reset();
    view->setFrame(Rect(0, 0, 80, 60));
    // Still zero after the reset, which shows that setting an equal frame wrote nothing.
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 0);
    EXPECT_EQ(context.resizes.size(), 2u);
    EXPECT_FALSE(view->needsLayout());

    // A frame set through the centre is a frame change too.
    view->setCenter({100, 100});
    // The size is still 80 by 60 and only the position moved, yet a resize is reported.
    EXPECT_EQ(context.resizes.size(), 3u);
    EXPECT_TRUE(view->needsLayout());
}

TEST_F(EAGLViewTest, NoLayoutOrResizeWhileDetachedEmptyOrDestroyed)
{
    FakeViewContext context;
    auto view = OstrelEAGLView::create(Rect(0, 0, 100, 50));
    // Changed while detached, so neither the metrics nor the context hear of it.
    view->setFrame(Rect(0, 0, 90, 50));
    layoutPass(*view);
    EXPECT_EQ(context.entries, 0);
    EXPECT_EQ(DisplayMetrics::getScreenWidth(), 0);

    view->setCtx(&context);
    // The empty frame is still reported as a resize, the one counted at the end; only the layout
    // is held back.
    view->setFrame(Rect(0, 0, 0, 50));
    layoutPass(*view);
    EXPECT_EQ(context.entries, 0) << "an empty frame gets no storage";

    view->destroy();
    EXPECT_FALSE(view->isAvailable());
    EXPECT_EQ(view->getCtx(), nullptr);
    // Attaching again after destroy must not revive the view: the frame, layout and touch that
    // follow leave no trace.
    view->setCtx(&context);
    view->setFrame(Rect(0, 0, 70, 40));
    layoutPass(*view);
    TouchSet::Touch touch {&context, 1, 1, 0};
    view->touchesBegan({&touch, 1});
    EXPECT_EQ(context.entries, 0);
    EXPECT_EQ(context.resizes.size(), 1u) << "only the frame set before destroy";
}

TEST_F(EAGLViewTest, TouchesReachTheTouchSystemInsideTheRuntimesContext)
{
    FakeViewContext context;
    auto view = OstrelEAGLView::create(Rect(0, 0, 100, 50));
    // Attached before the frame is set, since a detached view leaves the metrics at zero. The
    // height goes from 50 to 60 because an equal frame would be ignored.
    view->setCtx(&context);
    // The touch system turns pixels back into points with the metrics the frame set.
    view->setFrame(Rect(0, 0, 100, 60));
    int finger = 0;
    TouchSet::Touch down {&finger, 10, 20, 1.0};
    TouchSet::Touch moved {&finger, 30, 20, 1.1};

    view->touchesBegan({&down, 1});
    view->touchesMoved({&moved, 1});
    view->touchesEnded({&moved, 1});
    ASSERT_GE(context.deliveries.size(), 3u);
    EXPECT_EQ(context.deliveries[0].type, TouchSystem::Begin);
    EXPECT_EQ(context.deliveries[0].xs, std::vector<float> {10});
    EXPECT_EQ(context.deliveries[1].type, TouchSystem::Move);
    EXPECT_EQ(context.deliveries[1].xs, std::vector<float> {30});
    EXPECT_EQ(context.deliveries[2].type, TouchSystem::End);
    EXPECT_EQ(context.textInputHides, 1) << "only a touch going down hides the text input";
    // One entry and one exit for each of the three touch calls.
    EXPECT_EQ(context.entries, 3);
    EXPECT_EQ(context.exits, 3);

    // Taken afresh because the check above allows more than three deliveries.
    std::size_t before = context.deliveries.size();
    view->touchesBegan({&down, 1});
    view->touchesCancelled({&down, 1});
    ASSERT_EQ(context.deliveries.size(), before + 2);
    EXPECT_EQ(context.deliveries.back().type, TouchSystem::Cancel);

    context.withTouchSystem = false;
    view->touchesBegan({&down, 1});
    EXPECT_EQ(context.deliveries.size(), before + 2);
    // Three entries from the first gesture and two from the cancelled one; the last touch adds
    // none.
    EXPECT_EQ(context.entries, 5) << "no touch system, no entry";
}
