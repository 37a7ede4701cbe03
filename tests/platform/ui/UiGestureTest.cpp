/*
 * Plays pans and taps through the recognizers' testing calls and changes the device orientation,
 * recording what the callbacks receive. State and locations are copied inside each callback,
 * because the recognizer moves on afterwards. The views are nested with offsets, so a location
 * differs with the view it is asked in. The orientation test counts posts from the default
 * notification center.
 */
#include "platform/app/NotificationCenter.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using platform::GestureRecognizer;
using platform::Point;
using platform::View;

// A snapshot taken during one callback, with the same point in a chosen view and in root
// coordinates.
struct Seen {
    GestureRecognizer::State state;
    Point inView;
    Point inRoot;
};

TEST(UiGestureTest, PanPlaysBeganChangedEndedWithLocationsInTheAskedView)
{
    auto root = std::make_shared<View>(platform::Rect {0, 0, 375, 667});
    auto container = std::make_shared<View>(platform::Rect {100, 200, 100, 100});
    auto ball = std::make_shared<View>(platform::Rect {10, 10, 60, 60});
    root->addSubview(container);
    container->addSubview(ball);
    std::vector<Seen> seen;
    // The callback holds references to seen and container, so both have to live as long as the
    // recognizer can fire.
    auto pan = std::make_shared<platform::PanGestureRecognizer>([&](GestureRecognizer& r) {
        seen.push_back({r.state(), r.locationInView(container.get()), r.locationInView(nullptr)});
    });
    EXPECT_FALSE(pan->panForTesting({{0, 0}, {1, 1}})) << "not attached";
    ball->addGestureRecognizer(pan);
    EXPECT_EQ(pan->view(), ball);
    EXPECT_FALSE(pan->panForTesting({{0, 0}})) << "one point is no pan";

    // Three points give three callbacks: the first begins, the middle one changes, the last ends.
    ASSERT_TRUE(pan->panForTesting({{140, 240}, {150, 260}, {110, 250}}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].state, GestureRecognizer::State::Began);
    EXPECT_EQ(seen[1].state, GestureRecognizer::State::Changed);
    EXPECT_EQ(seen[2].state, GestureRecognizer::State::Ended);
    // The container starts at (100, 200), so (150, 260) becomes (50, 60). The ball's own offset of
    // 10 plays no part, as the container was asked.
    EXPECT_EQ(seen[1].inView, (Point {50, 60}));
    // A null view asks for root coordinates, which are the points as they were played.
    EXPECT_EQ(seen[2].inRoot, (Point {110, 250}));
    // Translation runs from the first point to the last: 110 - 140 = -30 and 250 - 240 = 10.
    EXPECT_EQ(pan->translationInView(container.get()), (Point {-30, 10}));

    // The recognizer is still attached here, so the refusal comes from the hidden view alone.
    ball->setHidden(true);
    EXPECT_FALSE(pan->panForTesting({{0, 0}, {1, 1}})) << "a hidden view takes no touches";
    ball->removeGestureRecognizer(pan);
    EXPECT_EQ(pan->view(), nullptr);
}

TEST(UiGestureTest, TapEndsAtTheViewsCentre)
{
    auto root = std::make_shared<View>(platform::Rect {0, 0, 375, 667});
    auto entry = std::make_shared<View>(platform::Rect {50, 100, 45, 60});
    root->addSubview(entry);
    std::vector<Seen> seen;
    auto tap = std::make_shared<platform::TapGestureRecognizer>([&](GestureRecognizer& r) {
        seen.push_back({r.state(), r.locationInView(entry.get()), r.locationInView(nullptr)});
    });
    entry->addGestureRecognizer(tap);
    ASSERT_TRUE(tap->tapForTesting());
    ASSERT_EQ(seen.size(), 2u) << "ended, then back to possible";
    EXPECT_EQ(seen[0].state, GestureRecognizer::State::Ended);
    // The centre of a 45 x 60 view is (22.5, 30); adding its origin (50, 100) gives (72.5, 130) in
    // the root.
    EXPECT_EQ(seen[0].inView, (Point {22.5, 30}));
    EXPECT_EQ(seen[0].inRoot, (Point {72.5, 130}));
    EXPECT_EQ(tap->state(), GestureRecognizer::State::Possible);
}

TEST(UiGestureTest, OrientationChangeIsPostedOnlyWhenItChanges)
{
    // The orientation is shared by the process, so the test starts and ends with a reset.
    platform::DeviceOrientationState::resetForTesting();
    int posts = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto token = center.addObserver(platform::DeviceOrientationState::DidChangeNotification, nullptr,
                                    [&](const platform::Notification&) { ++posts; });
    // Portrait is already the orientation after a reset, so setting it is no change and posts
    // nothing.
    platform::DeviceOrientationState::setForTesting(platform::DeviceOrientation::Portrait);
    EXPECT_EQ(posts, 0);
    platform::DeviceOrientationState::setForTesting(platform::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(platform::DeviceOrientationState::current(), platform::DeviceOrientation::LandscapeLeft);
    // The observer writes to the local counter by reference and has to be gone before the counter
    // is.
    center.removeObserver(token);
    platform::DeviceOrientationState::resetForTesting();
}

} // namespace
} // namespace ostrel::test
