// The loading screen: the single PHView, its fades and tear-down, the snow emitter's
// exact settings, and the root view controller's answers.

#include "tests/app/ShellFixture.h"

#include "app/Snow.h"
#include "app/ViewController.h"
#include "platform/ui/EmitterLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <numbers>
#include <thread>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Each test starts with a root view that already has one subview. This makes "the picture is last"
// a real check of stacking order, and a subview count of 1 means that the loading screen has left
// nothing behind.
class LoadingScreenTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        test::ShellFixture::SetUp();
        m_root = std::make_shared<platform::View>(platform::Screen::main().bounds());
        m_root->addSubview(std::make_shared<platform::View>()); // the GL view
    }
    app::PHView& loading() { return app::PHView::getInstance(); }
    std::shared_ptr<platform::View> m_root;
};

// Eight threads let go at once make the first calls; 0 when they all got the same instance.
int raceFirstCalls()
{
    // Each thread writes its own slot and the vector is not resized while they run, so no lock is
    // needed. The slots are compared only after every join.
    std::vector<app::PHView*> seen(8);
    std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot, &start] {
            // The latch counts 8: the last thread to arrive releases all of them together, which
            // makes the first calls to getInstance() overlap as closely as possible.
            start.arrive_and_wait();
            slot = &app::PHView::getInstance();
        });
    for (auto& thread : threads)
        thread.join();
    return std::all_of(seen.begin(), seen.end(), [&](app::PHView* instance) { return instance == seen[0]; }) ? 0 : 1;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer starts no threads after a fork: one race, which it watches itself.
constexpr int kRaces = 1;
#else
// A single race may happen to pass by luck of timing, so it is repeated in 20 children, each
// starting without an instance.
constexpr int kRaces = 20;
#endif

// The calls must be the process's first ones, and the fixture makes no instance: a fresh
// process of this test alone (the threadsafe style runs it so) forks a child for each race,
// before any instance exists.
TEST_F(LoadingScreenTest, OneInstanceAlsoUnderConcurrentFirstCalls)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failed = 0;
            for (int round = 0; round < kRaces; ++round) {
                // With one race the child id is simply 0, so the branch below runs in this process
                // without a fork. Otherwise fork() returns 0 in the child only, and the parent
                // goes on to wait.
                pid_t child = kRaces == 1 ? 0 : fork();
                if (child == 0) {
                    int result = raceFirstCalls();
                    if (kRaces == 1) {
                        failed = result;
                        break;
                    }
                    // _exit ends the child at once, so it neither continues the parent's loop nor
                    // runs exit handlers and flushes buffers copied from the parent.
                    _exit(result);
                }
                int status = 0;
                waitpid(child, &status, 0);
                // A child killed by a signal counts as a failed race just like one that exits with
                // 1, so a crash in the first calls is not missed.
                failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
            }
            std::fprintf(stderr, "%d races made more than one instance\n", failed);
            _exit(failed == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "0 races made more than one");
}

TEST_F(LoadingScreenTest, InitLaysTheFullScreenPictureWithSnowOverTheViewAndFadesItIn)
{
    loading().Init(*m_root);
    auto picture = loading()._imageView();
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->image(), nullptr);
    EXPECT_EQ(picture->image()->size(), (platform::Size {750, 1334}));
    EXPECT_EQ(picture->frame(), platform::Screen::main().bounds());
    EXPECT_EQ(m_root->subviews().back(), picture);
    // Alpha 0 first, then 1 over half a second.
    EXPECT_EQ(picture->alpha(), 1);
    // The alpha reads 1 at once, although the fade is still running: the view reports the value it
    // is heading for, so the fade itself is seen through the recorded duration and the running
    // count.
    EXPECT_EQ(platform::Animation::lastDuration(), 0.5);
    EXPECT_EQ(platform::Animation::runningCount(), 1);

    ASSERT_NE(loading()._snow(), nullptr);
    auto emitter = loading()._snow()->snowLayer();
    ASSERT_FALSE(picture->layer().sublayers().empty());
    EXPECT_EQ(picture->layer().sublayers().front(), emitter);
    // The snow object itself is never placed on screen.
    EXPECT_EQ(loading()._snow()->superview(), nullptr);
}

TEST_F(LoadingScreenTest, EmitterAndCellsHoldTheExactSettings)
{
    auto target = std::make_shared<platform::View>();
    // A sublayer placed beforehand lets the front check below tell insertion at the bottom from a
    // plain append; on an empty layer both would look the same.
    target->layer().addSublayer(std::make_shared<platform::Layer>());
    app::Snow snow;
    snow.Init(*target);
    auto emitter = snow.snowLayer();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(target->layer().sublayers().front(), emitter) << "inserted below the other sublayers";
    EXPECT_EQ(emitter->emitterPosition(), (platform::Point {0, 0}));
    // The emitting line is twice as wide as the screen and 1 high, so a screen 375 wide would give
    // 750 by 1.
    EXPECT_EQ(emitter->emitterSize(), (platform::Size {platform::Screen::main().bounds().width() * 2, 1}));
    EXPECT_EQ(emitter->emitterMode(), "surface");
    EXPECT_EQ(emitter->emitterShape(), "line");
    EXPECT_EQ(emitter->bounds(), platform::Rect {});

    ASSERT_NE(snow.snow_array(), nullptr);
    ASSERT_EQ(snow.snow_array()->size(), 4u);
    // The cells are compared in order with the array that built them, which ties the checks on
    // snow_array() below to what the emitter really holds.
    EXPECT_EQ(emitter->emitterCells(), *snow.snow_array());
    struct Row {
        const char* setting;
        double actual;
        double expected;
    };
    for (const auto& cell : *snow.snow_array()) {
        EXPECT_EQ(cell->name, "snow");
        ASSERT_NE(cell->contents, nullptr);
        EXPECT_EQ(cell->contents->size(), (platform::Size {64, 64}));
        EXPECT_EQ(cell->color, platform::Color::whiteColor());
        // The table pairs each setting with its expected number, so a mismatch is reported under
        // the setting's name. The rows expecting 0 pin settings that must keep no effect.
        const Row rows[] = {
            {"birthRate", cell->birthRate, 1.5},
            {"lifetime", cell->lifetime, 30},
            {"velocity", cell->velocity, 1},
            {"velocityRange", cell->velocityRange, 10},
            {"yAcceleration", cell->yAcceleration, 2},
            {"emissionRange", cell->emissionRange, std::numbers::pi / 2},
            {"spinRange", cell->spinRange, std::numbers::pi / 4},
            {"alphaSpeed", cell->alphaSpeed, 2.0},
            {"scaleRange", cell->scaleRange, 0.1},
            {"scale", cell->scale, 0.05},
            {"emissionLongitude", cell->emissionLongitude, 0},
            {"spin", cell->spin, 0},
            {"xAcceleration", cell->xAcceleration, 0},
        };
        for (const Row& row : rows)
            EXPECT_DOUBLE_EQ(row.actual, row.expected) << row.setting;
    }
    // The emitter's list is a copy: changing the array later leaves it alone.
    snow.snow_array()->pop_back();
    EXPECT_EQ(emitter->emitterCells().size(), 4u);

    // Release takes the emitter off the target layer and drops both the layer and the array. The
    // local emitter is kept to see the detachment from its side.
    snow.Release();
    EXPECT_EQ(emitter->superlayer(), nullptr);
    EXPECT_EQ(snow.snowLayer(), nullptr);
    EXPECT_EQ(snow.snow_array(), nullptr);
}

TEST_F(LoadingScreenTest, HideKeepsThePictureAndShowBringsItBack)
{
    loading().Init(*m_root);
    auto picture = loading()._imageView();
    // Half a second lets the fade-in from Init finish before the hide starts its own fade.
    advance(500ms);
    loading().HideLoading();
    EXPECT_TRUE(m_log.contains("PHSDK HideLoading"));
    advance(500ms);
    EXPECT_EQ(picture->alpha(), 0);
    // Hiding changes only the alpha. Picture, emitter and their places in the tree stay, which is
    // why ShowLoading can bring them back without another Init.
    EXPECT_EQ(picture->superview(), m_root);
    EXPECT_EQ(loading()._snow()->snowLayer()->superlayer(), &picture->layer());
    loading().ShowLoading();
    EXPECT_EQ(picture->alpha(), 1);
    EXPECT_EQ(platform::Animation::lastDuration(), 0.5);
}

TEST_F(LoadingScreenTest, InterruptedDestroyKeepsEverythingAndAFinishedOneTearsItDown)
{
    loading().Init(*m_root);
    advance(500ms);
    // These handles outlive the tear-down, so the test can look at the picture, snow and emitter
    // after the loading screen has let go of them.
    auto picture = loading()._imageView();
    auto snow = loading()._snow();
    auto emitter = snow->snowLayer();

    loading().DistroyLoading();
    EXPECT_TRUE(m_log.contains("PHSDK DistoryLoading"));
    // The fade is cut short, then the loop runs once and a full second passes, twice the fade's
    // length. Nothing may be removed by then, since tear-down depends on the fade finishing and
    // not merely on time passing.
    platform::Animation::interruptAllForTesting();
    m_loop.runOnce();
    advance(1s);
    EXPECT_EQ(loading()._imageView(), picture);
    EXPECT_EQ(picture->superview(), m_root);
    EXPECT_EQ(emitter->superlayer(), &picture->layer());

    loading().DistroyLoading();
    // 499 ms is one short of the half-second fade, so everything must still stand; the next
    // millisecond completes it and triggers the tear-down.
    advance(499ms);
    EXPECT_EQ(loading()._imageView(), picture);
    advance(1ms);
    EXPECT_EQ(loading()._imageView(), nullptr);
    EXPECT_EQ(loading()._snow(), nullptr);
    EXPECT_EQ(picture->superview(), nullptr);
    // The picture gives up its image even while someone else still holds the view, so the large
    // bitmap does not live on with it.
    EXPECT_EQ(picture->image(), nullptr);
    EXPECT_EQ(emitter->superlayer(), nullptr);
    EXPECT_EQ(snow->snowLayer(), nullptr);

    // Nothing built: show, hide and destroy act on no view and fail nowhere.
    loading().ShowLoading();
    loading().HideLoading();
    loading().DistroyLoading();
    advance(1s);
    // Only the view added in SetUp remains under the root.
    EXPECT_EQ(m_root->subviews().size(), 1u);
    // And a new Init builds afresh.
    loading().Init(*m_root);
    EXPECT_NE(loading()._imageView(), nullptr);
    // The old picture is still held here, so its address cannot be reused and a differing pointer
    // really means a new view.
    EXPECT_NE(loading()._imageView(), picture);
}

TEST_F(LoadingScreenTest, SecondInitLeavesTheFirstPictureBehindUntouched)
{
    loading().Init(*m_root);
    auto first = loading()._imageView();
    // The second Init makes new views without removing the first picture. From here on the
    // singleton refers only to the second, so the destroy below fades and removes that one.
    loading().Init(*m_root);
    auto second = loading()._imageView();
    ASSERT_NE(first, second);
    advance(500ms);
    loading().DistroyLoading();
    advance(500ms);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(first->superview(), m_root);
    EXPECT_EQ(first->alpha(), 1);
}

TEST_F(LoadingScreenTest, MissingPicturesGiveAPictureViewAndCellsWithoutContents)
{
    // The folder must go before Init, which loads the pictures. Views, frame and cells are still
    // built; just the image and the cells' contents are null.
    std::filesystem::remove_all(m_bundle + "/Resources.bundle");
    loading().Init(*m_root);
    ASSERT_NE(loading()._imageView(), nullptr);
    EXPECT_EQ(loading()._imageView()->image(), nullptr);
    EXPECT_EQ(loading()._imageView()->frame(), platform::Screen::main().bounds());
    for (const auto& cell : *loading()._snow()->snow_array())
        EXPECT_EQ(cell->contents, nullptr);
}

TEST_F(LoadingScreenTest, RootControllerHoldsTheGLViewFirstAndAllowsPortraitOnly)
{
    auto glView = std::make_shared<platform::View>();
    auto controller = app::ViewController::initWithEAGLView(glView);
    ASSERT_EQ(controller->view()->subviews().size(), 1u);
    EXPECT_EQ(controller->view()->subviews().front(), glView);
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    EXPECT_TRUE(controller->shouldAutorotate());
    // 2 is 1 << 1, the portrait bit alone in the orientation mask; any further allowed orientation
    // would add its own bit and change the number.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 2u);
    platform::Application::shared().setStatusBarOrientationForTesting(
        platform::Application::Orientation::LandscapeLeft);
    // Asked again with the status bar turned to landscape, the answer must not follow the current
    // orientation.
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 2u);
}

} // namespace
