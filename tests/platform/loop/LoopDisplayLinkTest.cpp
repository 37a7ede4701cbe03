#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopDisplayLinkTest : public ::testing::Test {
protected:
    ostrel::test::SteppedLoop m_loop;
    int m_refresh {0};

    void step(int count)
    {
        for (int i = 0; i < count; ++i) {
            ++m_refresh;
            m_loop.step();
        }
    }
    // A link that records the refresh numbers on which it fired.
    std::shared_ptr<DisplayLink> recordingLink(std::vector<int>& fired, int interval)
    {
        auto link = DisplayLink::create([this, &fired](DisplayLink&) { fired.push_back(m_refresh); });
        link->setFrameInterval(interval);
        link->addToMainLoop();
        return link;
    }
};

TEST_F(LoopDisplayLinkTest, FiresOnEveryNthSteppedRefresh)
{
    struct Case {
        int interval;
        std::vector<int> fires;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}},  {2, {2, 4, 6}}, {3, {3, 6}},
        {0, {1, 2, 3, 4, 5, 6}}, // an interval of 0 (1/120 s asked of a 60 Hz ticker) acts as 1
        {-4, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        std::vector<int> fired;
        auto link = recordingLink(fired, c.interval);
        step(6);
        link->invalidate();
        EXPECT_EQ(fired, c.fires) << "interval " << c.interval;
        m_refresh = 0;
    }
}

// A callback reads the time of the refresh that fired it: sixtieths of a second apart when
// stepped, however long the test takes between steps.
TEST_F(LoopDisplayLinkTest, TimestampIsTheFiringRefresh)
{
    std::vector<double> stamps;
    auto link = DisplayLink::create([&](DisplayLink& fired) { stamps.push_back(fired.timestamp()); });
    link->setFrameInterval(2);
    link->addToMainLoop();
    step(2);
    std::this_thread::sleep_for(30ms);
    step(4);
    link->invalidate();
    ASSERT_EQ(stamps.size(), 3u);
    // Seconds since the loop began: the differences are a sixtieth to within rounding.
    EXPECT_NEAR(stamps[1] - stamps[0], 2.0 / 60, 1e-9);
    EXPECT_NEAR(stamps[2] - stamps[1], 2.0 / 60, 1e-9);
}

TEST_F(LoopDisplayLinkTest, FiresOnlyWhileAddedAndValid)
{
    std::vector<int> fired;
    auto link = DisplayLink::create([&](DisplayLink&) { fired.push_back(m_refresh); });
    step(2);
    EXPECT_TRUE(fired.empty()) << "a link fired before it was added";

    link->addToMainLoop();
    link->addToMainLoop(); // a second add is not a second registration
    step(2);
    EXPECT_EQ(fired, (std::vector<int> {3, 4}));

    link->invalidate();
    EXPECT_FALSE(link->isValid());
    link->addToMainLoop(); // cannot come back once invalidated
    step(3);
    EXPECT_EQ(fired, (std::vector<int> {3, 4}));
}

TEST_F(LoopDisplayLinkTest, ChangedIntervalCountsFromTheLastFire)
{
    std::vector<int> fired;
    auto link = recordingLink(fired, 1);
    step(2);
    link->setFrameInterval(3);
    step(6);
    EXPECT_EQ(fired, (std::vector<int> {1, 2, 5, 8}));
    link->invalidate();
}

// The render ticker stops its loop and starts a new one from inside its own callback (a reload):
// the old link must fire no more, the new one must start counting from that refresh, and dropping
// the ticker's only reference to the old link inside its callback must be safe.
TEST_F(LoopDisplayLinkTest, InvalidatedAndRecreatedInsideItsOwnCallback)
{
    struct Ticker {
        std::shared_ptr<DisplayLink> link;
        std::vector<std::string> trace;
    } ticker;
    const int* refresh = &m_refresh;

    // Reads its captures after dropping the last reference to its link, as the ticker does.
    ticker.link = DisplayLink::create([&ticker, refresh](DisplayLink& self) {
        ticker.trace.push_back("old " + std::to_string(*refresh));
        if (*refresh == 4) {
            self.invalidate();
            ticker.link.reset(); // the loop's firing keeps `self` alive past this
            ticker.link = DisplayLink::create(
                [&ticker, refresh](DisplayLink&) { ticker.trace.push_back("new " + std::to_string(*refresh)); });
            ticker.link->setFrameInterval(2);
            ticker.link->addToMainLoop();
            ticker.trace.push_back("reloaded at " + std::to_string(*refresh));
        }
    });
    ticker.link->setFrameInterval(2);
    ticker.link->addToMainLoop();
    step(9);
    EXPECT_EQ(ticker.trace, (std::vector<std::string> {"old 2", "old 4", "reloaded at 4", "new 6", "new 8"}));
    ticker.link->invalidate();
}

TEST_F(LoopDisplayLinkTest, InvalidatedCallbackReleasesItsCaptures)
{
    auto capture = std::make_shared<int>(0);
    auto link = DisplayLink::create([capture](DisplayLink& self) { self.invalidate(); });
    link->addToMainLoop();
    EXPECT_EQ(capture.use_count(), 2);
    step(1);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(capture.use_count(), 1) << "an invalidated link kept its callback";
}

TEST_F(LoopDisplayLinkTest, LinkInvalidatedByAnEarlierCallbackOfTheSameRefreshIsSkipped)
{
    std::vector<int> secondFired;
    std::shared_ptr<DisplayLink> second;
    auto first = DisplayLink::create([&](DisplayLink&) {
        if (m_refresh == 2)
            second->invalidate();
    });
    first->addToMainLoop();
    second = recordingLink(secondFired, 1);
    step(3);
    EXPECT_EQ(secondFired, (std::vector<int> {1}));
    first->invalidate();
}

TEST_F(LoopDisplayLinkTest, WorkPostedByAFrameRunsBeforeTheNextRefresh)
{
    std::vector<std::string> trace;
    auto link = DisplayLink::create([&](DisplayLink&) {
        trace.push_back("frame " + std::to_string(m_refresh));
        const int refresh = m_refresh;
        dispatchMain([&trace, refresh] { trace.push_back("task " + std::to_string(refresh)); });
    });
    link->addToMainLoop();
    step(2);
    EXPECT_EQ(trace, (std::vector<std::string> {"frame 1", "task 1", "frame 2", "task 2"}));
    link->invalidate();
}

TEST_F(LoopDisplayLinkTest, AddedAfterShutdownIsInvalid)
{
    RunLoop::main().shutdown();
    bool fired = false;
    auto link = DisplayLink::create([&](DisplayLink&) { fired = true; });
    link->addToMainLoop();
    EXPECT_FALSE(link->isValid());
    step(2);
    EXPECT_FALSE(fired);
}

// On the real clock the link follows 60 Hz: bounded from above by the refreshes that can have
// passed, and an interval of 3 never fires more often than an interval of 1.
TEST_F(LoopDisplayLinkTest, RealClockFiresAtSixtyHertzDividedByTheInterval)
{
    DisplayLink::setStepped(false);
    const auto start = std::chrono::steady_clock::now();
    int everyRefresh = 0;
    int everyThird = 0;
    std::vector<double> stamps;
    auto fast = DisplayLink::create([&](DisplayLink& link) {
        ++everyRefresh;
        stamps.push_back(link.timestamp());
    });
    auto slow = DisplayLink::create([&](DisplayLink&) { ++everyThird; });
    slow->setFrameInterval(3);
    fast->addToMainLoop();
    slow->addToMainLoop();

    RunLoop::main().runFor(300ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int refreshes = static_cast<int>(seconds * 60) + 1;
    EXPECT_GE(everyRefresh, 1);
    EXPECT_LE(everyRefresh, refreshes);
    EXPECT_GE(everyThird, 1);
    EXPECT_LE(everyThird, refreshes / 3 + 1);
    EXPECT_LE(everyThird, everyRefresh);
    // Real refreshes are whole sixtieths of a second, moving forward by the time that passed.
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double refreshes = (stamps[i] - stamps[i - 1]) * 60;
        EXPECT_GE(refreshes, 0.999);
        EXPECT_NEAR(refreshes, std::round(refreshes), 1e-6);
    }
    EXPECT_LE(stamps.back() - stamps.front(), seconds + 1.0 / 60);

    // Stepped mode takes the links off the real clock, and its time goes on from there.
    DisplayLink::setStepped(true);
    const int before = everyRefresh;
    RunLoop::main().runFor(60ms);
    EXPECT_EQ(everyRefresh, before);
    step(1);
    EXPECT_EQ(everyRefresh, before + 1);
    EXPECT_GT(stamps.back(), stamps[stamps.size() - 2]);
    fast->invalidate();
    slow->invalidate();
}

}
