// What a loading screen is made of: image views over bundle pictures, timed
// animations with their completions, layers inserted at an index, emitters and the
// view controller's answers.

#include "platform/app/Bundle.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/EmitterLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

// A 3 x 2 grey PNG, written byte for byte.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                              0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3b,
                              0x37, 0xe9, 0xb1, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60,
                              0x60, 0x60, 0x60, 0x00, 0x02, 0x00, 0x00, 0x08, 0x00, 0x01, 0x7c, 0xe3, 0x2c, 0x5b, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The run loop and the list of animations are shared by the process, so each test starts with a
// hand-driven clock and no animations, and leaves none behind.
class UiLoadingViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stepped loop is a member and so already exists when SetUp runs; the manual clock is
        // switched on after it. Time then moves only when a test advances it.
        RunLoop::main().useManualClockForTesting();
        Animation::resetForTesting();
    }
    // TearDown runs before the members are destroyed, so the animations are dropped while the
    // stepped loop still stands.
    void TearDown() override { Animation::resetForTesting(); }

    ostrel::test::SteppedLoop m_loop;
};

TEST_F(UiLoadingViewsTest, ImageNamedReadsTheSizeFromTheBundleFileAndNoneWhenMissing)
{
    // mkdtemp replaces the six X letters in place, so the string has to be writable, and
    // afterwards it holds the real directory name.
    std::string dir = (std::filesystem::temp_directory_path() / "ostrel-ui-bundle-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::filesystem::create_directories(dir + "/Pictures.bundle");
    // The stream is a temporary and closes at the end of the statement, so the whole file is on
    // disk before the image is read.
    std::ofstream(dir + "/Pictures.bundle/grey.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    // This file exists but cannot be decoded, which is a different case from the missing one
    // below.
    std::ofstream(dir + "/Pictures.bundle/broken.png", std::ios::binary) << "not a picture";
    // The variable is set before the bundle is reset, so that the shared bundle starts over with
    // the new directory. The end of the test does the same in turn: first unset, then reset.
    setenv("OSTREL_BUNDLE", dir.c_str(), 1);
    Bundle::main().resetForTesting();

    auto image = Image::imageNamed("Pictures.bundle/grey.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (Size {3, 2}));
    EXPECT_EQ(Image::imageNamed("Pictures.bundle/missing.png"), nullptr);
    EXPECT_EQ(Image::imageNamed("Pictures.bundle/broken.png"), nullptr);
    // A path that climbs out of the bundle gives null, as a missing file does.
    EXPECT_EQ(Image::imageNamed("../outside.png"), nullptr);

    auto view = std::make_shared<ImageView>(image);
    // A view made from an image takes the image's size at the origin; with a null image it is
    // still created, with an empty frame.
    EXPECT_EQ(view->frame(), (Rect {0, 0, 3, 2}));
    EXPECT_EQ(std::make_shared<ImageView>(nullptr)->frame(), Rect {});

    unsetenv("OSTREL_BUNDLE");
    Bundle::main().resetForTesting();
    // The directory goes last, once the shared bundle no longer refers to it.
    std::filesystem::remove_all(dir);
}

TEST_F(UiLoadingViewsTest, AnimationSetsAtOnceAndCompletesAfterItsDuration)
{
    auto view = std::make_shared<View>();
    view->setAlpha(0);
    std::vector<bool> completions;
    Animation::animateWithDuration(
        0.5, [&] { view->setAlpha(1); }, [&](bool finished) { completions.push_back(finished); });
    // The new value is there as soon as the call returns; the duration only decides when the
    // completion runs.
    EXPECT_EQ(view->alpha(), 1);
    EXPECT_EQ(Animation::lastDuration(), 0.5);
    EXPECT_EQ(Animation::runningCount(), 1);
    // 499ms is one short of the 0.5 seconds, and the next millisecond reaches them exactly. This
    // pins the end to the duration itself.
    RunLoop::main().advanceClockForTesting(499ms);
    EXPECT_TRUE(completions.empty());
    RunLoop::main().advanceClockForTesting(1ms);
    EXPECT_EQ(completions, (std::vector<bool> {true}));
    EXPECT_EQ(Animation::runningCount(), 0);
}

// Four animations run at once, and each event may cut only those it concerns. The recorded names
// give both which completions ran and in what order.
TEST_F(UiLoadingViewsTest, NewerAnimationOfThePropertyRemovalOrATestInterrupt)
{
    auto parent = std::make_shared<View>();
    auto view = std::make_shared<View>();
    auto other = std::make_shared<View>();
    parent->addSubview(view);
    std::vector<std::string> completions;
    // The name is captured by value, because the parameter is gone once record returns. The list
    // is captured by reference and outlives the callbacks.
    auto record = [&completions](std::string name) {
        return [&completions, name](bool finished) { completions.push_back(name + (finished ? " done" : " cut")); };
    };

    Animation::animateWithDuration(
        0.5, [&] { view->setAlpha(0); }, record("fade"));
    // Another view's alpha, or this view's frame, leaves the fade running.
    Animation::animateWithDuration(
        0.5, [&] { other->setAlpha(0); }, record("other"));
    // This changes the frame of the same view, so it does not compete with the fade, which changes
    // the alpha.
    Animation::animateWithDuration(
        0.5,
        [&] {
            view->setFrame({0, 0, 1, 1});
        },
        record("move"));
    // The alpha of the same view is animated again, so the older fade is cut, while "move" and
    // this one go on.
    Animation::animateWithDuration(
        0.5, [&] { view->setAlpha(1); }, record("show"));
    EXPECT_TRUE(completions.empty()) << "an interrupted completion runs after the interrupting call";
    // One turn of the loop delivers the waiting completion; the clock has not moved, so none can
    // be finished by time.
    m_loop.runOnce();
    EXPECT_EQ(completions, (std::vector<std::string> {"fade cut"}));

    // Leaving the superview cuts what still runs on this view, in the order it was started. The
    // animation of the other view stays.
    view->removeFromSuperview();
    m_loop.runOnce();
    EXPECT_EQ(completions, (std::vector<std::string> {"fade cut", "move cut", "show cut"}));

    // Only "other" is still running at this point, so it is the one that gets cut.
    Animation::interruptAllForTesting();
    m_loop.runOnce();
    EXPECT_EQ(completions.back(), "other cut");
    // One second is well past each 0.5 second duration. Four entries for four animations means
    // each completion ran exactly once.
    RunLoop::main().advanceClockForTesting(1s);
    EXPECT_EQ(completions.size(), 4u) << "an interrupted animation also finished later";
}

TEST_F(UiLoadingViewsTest, SublayersGoInAtTheirIndexAndLeaveTheirSuperlayer)
{
    View view;
    auto top = std::make_shared<Layer>();
    auto emitter = std::make_shared<EmitterLayer>();
    view.layer().addSublayer(top);
    // Index 0 puts the emitter in front of the layer that was added earlier, so it comes first in
    // the list.
    view.layer().insertSublayer(emitter, 0);
    ASSERT_EQ(view.layer().sublayers().size(), 2u);
    EXPECT_EQ(view.layer().sublayers()[0], emitter);
    // The layer points back to its superlayer with a plain address, here that of the layer inside
    // the view.
    EXPECT_EQ(emitter->superlayer(), &view.layer());

    // The weak pointer tests ownership. The sublayer list and the local pointer both keep the
    // emitter alive, so it may expire only after the removal and the reset.
    std::weak_ptr<EmitterLayer> weak = emitter;
    emitter->removeFromSuperlayer();
    EXPECT_EQ(emitter->superlayer(), nullptr);
    EXPECT_EQ(view.layer().sublayers(), (std::vector<std::shared_ptr<Layer>> {top}));
    emitter.reset();
    EXPECT_TRUE(weak.expired());
    // Nothing to leave: no effect.
    top->removeFromSuperlayer();
    top->removeFromSuperlayer();
    EXPECT_TRUE(view.layer().sublayers().empty());
}

TEST_F(UiLoadingViewsTest, EmitterAndCellStartWithTheSystemDefaults)
{
    EmitterLayer emitter;
    // Mode and shape are compared as strings that differ by one letter: "points" for the mode,
    // "point" for the shape.
    EXPECT_EQ(emitter.emitterMode(), "points");
    EXPECT_EQ(emitter.emitterShape(), "point");
    EXPECT_EQ(emitter.bounds(), Rect {});
    EmitterCell cell;
    EXPECT_EQ(cell.scale, 1);
    EXPECT_EQ(cell.color, Color::whiteColor());
    // A new cell has a birth rate of 0 and no contents; both are left for the caller to fill in.
    EXPECT_EQ(cell.birthRate, 0);
    EXPECT_EQ(cell.contents, nullptr);
}

TEST_F(UiLoadingViewsTest, ViewControllerAnswersTheSystemDefaults)
{
    ViewController controller;
    EXPECT_FALSE(controller.prefersStatusBarHidden());
    EXPECT_TRUE(controller.shouldAutorotate());
    // The answer is a bit mask: 26 is 2 + 8 + 16, so the bit worth 4 is left out.
    EXPECT_EQ(controller.supportedInterfaceOrientations(), 26u);
}

} // namespace
