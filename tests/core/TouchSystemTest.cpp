/*
 * Feeds batches of platform touches to a TouchSystem and compares what it would hand to script,
 * call by call. The fixture replaces both the dispatch, which records each delivery, and the
 * clock, which moves on only when a delivery is made, so time budgets come out exact. A test sends
 * began, moved, ended or cancelled batches and then takes the recorded calls, which also empties
 * the record for its next step. In those calls type 0 is a begin, 1 an end, 2 a move, 3 a cancel
 * and 4 a tap.
 */
#include "runtime/core/TouchSystem.h"

#include "runtime/core/DisplayMetrics.h"

#include <vector>

#include <gtest/gtest.h>

using ostrel::DisplayMetrics;
using ostrel::TouchSet;
using ostrel::TouchSystem;

namespace {

// One recorded delivery. The dispatch passes a count and bare arrays, so their contents are copied
// here to be compared after the callback has returned; ids, xs and ys run in parallel.
struct Call {
    int type;
    std::vector<std::int64_t> ids;
    std::vector<float> xs;
    std::vector<float> ys;
    friend bool operator==(const Call&, const Call&) = default;
};

// googletest finds this overload by argument lookup and uses it to print a Call when a comparison
// fails.
void PrintTo(const Call& call, std::ostream* out)
{
    *out << "{type " << call.type << ":";
    for (std::size_t i = 0; i < call.ids.size(); ++i)
        *out << " " << call.ids[i] << "@(" << call.xs[i] << "," << call.ys[i] << ")";
    *out << "}";
}

// Fingers are the platform's touch objects; only their addresses matter.
char g_fingers[16];
// Gives a distinct, stable address for each n from 0 to 15, the size of g_fingers.
const void* finger(int n)
{
    return &g_fingers[n];
}

class TouchSystemTest : public ::testing::Test {
protected:
    // The metrics are global state, so they are reset here and again in TearDown; otherwise a view
    // size set by one test would reach the next. The fake dispatch and clock are in place before
    // start.
    void SetUp() override
    {
        DisplayMetrics::reset();
        touches.setDispatchForTesting(
            [this](int type, int count, const std::int64_t* ids, const float* xs, const float* ys) {
                calls.push_back({type, {ids, ids + count}, {xs, xs + count}, {ys, ys + count}});
                // Makes the delivery seem to last deliveryMicros, as if script had run that long.
                clock += deliveryMicros;
            });
        touches.setClockForTesting([this] { return clock; });
        touches.start();
    }
    void TearDown() override { DisplayMetrics::reset(); }

    // Positions in points; the view's content scale is the metrics' ratio, as on screen.
    void send(void (TouchSystem::*handler)(TouchSet&), std::vector<TouchSet::Touch> batch)
    {
        TouchSet set(batch, DisplayMetrics::getDevicePixelRatio());
        (touches.*handler)(set);
    }
    void began(std::vector<TouchSet::Touch> batch) { send(&TouchSystem::touchesBegan, std::move(batch)); }
    void moved(std::vector<TouchSet::Touch> batch) { send(&TouchSystem::touchesMoved, std::move(batch)); }
    void ended(std::vector<TouchSet::Touch> batch) { send(&TouchSystem::touchesEnded, std::move(batch)); }
    void cancelled(std::vector<TouchSet::Touch> batch) { send(&TouchSystem::touchesCancelled, std::move(batch)); }

    std::vector<Call> take()
    {
        // A moved-from vector has an unspecified value, so it is cleared before it records again.
        auto out = std::move(calls);
        calls.clear();
        return out;
    }

    TouchSystem touches {nullptr};
    std::vector<Call> calls;
    // Microseconds: 12000 counts as 12 ms in the move budget.
    std::int64_t clock = 0;
    std::int64_t deliveryMicros = 0;
};

} // namespace

TEST_F(TouchSystemTest, IdsAreLowestFreeSlots)
{
    // Finger 0 gets id 0 and finger 1 id 1. The end of finger 0 frees id 0, which finger 2 takes
    // over, and finger 3 then gets 2, since 1 is still held.
    began({{finger(0), 10, 20, 1.0}});
    began({{finger(1), 30, 40, 1.0}});
    ended({{finger(0), 10, 20, 1.1}});
    began({{finger(2), 50, 60, 1.2}});
    began({{finger(3), 70, 80, 1.2}});
    EXPECT_EQ(take(),
              (std::vector<Call> {
                  {0, {0}, {10}, {20}},
                  {0, {1}, {30}, {40}},
                  // Two fingers were down: no tap.
                  {1, {0}, {10}, {20}},
                  {0, {0}, {50}, {60}},
                  {0, {2}, {70}, {80}},
              }));
    EXPECT_EQ(touches.activeCount(), 3);
}

TEST_F(TouchSystemTest, PositionsArriveInPoints)
{
    // send builds the TouchSet with the ratio these metrics give, so the scale must cancel out and
    // 100, 200 arrive unchanged.
    DisplayMetrics::setViewSize(375, 667, 3);
    began({{finger(0), 100, 200, 0}});
    EXPECT_EQ(take(), (std::vector<Call> {{0, {0}, {100}, {200}}}));
}

TEST_F(TouchSystemTest, TapNeedsOneShortStillTouch)
{
    // upAfter is the time between down and up. The cases place the limits of a tap between 0.4 and
    // 0.6 in time and between 5 and 10 points in movement.
    struct Case {
        const char* name;
        double upAfter;
        float moveBy;
        bool twoFingers;
        bool tap;
    } cases[] = {
        {"quick, 5 points", 0.4, 5, false, true},
        {"slow", 0.6, 5, false, false},
        {"moved 10 points", 0.2, 10, false, false},
        {"two fingers together", 0.2, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new start per case drops the fingers an earlier case left down; take then discards
        // what was recorded until now.
        touches.start();
        take();
        std::vector<TouchSet::Touch> down = {{finger(0), 100, 100, 5.0}};
        if (c.twoFingers)
            down.push_back({finger(1), 200, 200, 5.0});
        began(down);
        moved({{finger(0), 100 + c.moveBy, 100, 5.1}});
        ended({{finger(0), 100 + c.moveBy, 100, 5.0 + c.upAfter}});
        std::vector<Call> got = take();
        std::vector<int> types;
        for (const Call& call : got)
            types.push_back(call.type);
        // With two fingers there are two begins, and the move by 0 is not delivered. The end of
        // finger 0 is the last call there, as finger 1 stays down.
        std::vector<int> expected = c.twoFingers ? std::vector<int> {0, 0, 1} : std::vector<int> {0, 2, 1};
        if (c.tap)
            expected.push_back(4);
        EXPECT_EQ(types, expected);
        if (c.tap) {
            // The tap follows the end and carries the position where the finger was lifted, 105,
            // not the 100 where it came down.
            EXPECT_EQ(got.back(), (Call {4, {0}, {105}, {100}}));
        }
    }
}

TEST_F(TouchSystemTest, SecondFingerClearsSingleTouchForBoth)
{
    began({{finger(0), 100, 100, 1.0}});
    EXPECT_TRUE(touches.singleTouch());
    began({{finger(1), 200, 200, 1.1}});
    EXPECT_FALSE(touches.singleTouch());
    // The second finger leaves first, so finger 0 is alone again when it ends. It was still and
    // short enough for a tap, but having shared the screen rules that out.
    ended({{finger(1), 200, 200, 1.2}});
    ended({{finger(0), 100, 100, 1.2}});
    for (const Call& call : take())
        EXPECT_NE(call.type, 4);
}

TEST_F(TouchSystemTest, TinyMovesAreNotDeliveredAndMovesAreCompacted)
{
    began({{finger(0), 10, 10, 0}, {finger(1), 20, 20, 0}});
    take();
    // Finger 0 moves by 0.005 points and is left out, so finger 1 comes first in the arrays with
    // its own id 1. The next batch holds nothing but tiny moves and makes no call at all.
    moved({{finger(0), 10.005f, 10, 0}, {finger(1), 25, 20, 0}});
    moved({{finger(0), 10.004f, 10.009f, 0}});
    EXPECT_EQ(take(), (std::vector<Call> {{2, {1}, {25}, {20}}}));
}

TEST_F(TouchSystemTest, MoveOfAnUnknownFingerBeginsIt)
{
    began({{finger(0), 10, 10, 0}});
    take();
    // Finger 5 was never begun, so it gets the free id 1 and a begin of its own, delivered ahead
    // of the move of finger 0 from the same batch.
    moved({{finger(5), 30, 40, 0}, {finger(0), 11, 10, 0}});
    EXPECT_EQ(take(), (std::vector<Call> {{0, {1}, {30}, {40}}, {2, {0}, {11}, {10}}}));
    EXPECT_EQ(touches.activeCount(), 2);
}

TEST_F(TouchSystemTest, MovesAfterTheBudgetWaitForTheNextFrame)
{
    began({{finger(0), 0, 0, 0}, {finger(1), 100, 100, 0}});
    take();
    // Script takes 12 ms for each move delivery.
    deliveryMicros = 12000;
    // A frame allows 10 ms for moves. The first one is delivered because budget is left, and its
    // 12 ms bring the rest to -2.
    moved({{finger(0), 1, 1, 0}});
    EXPECT_EQ(take().size(), 1u);
    EXPECT_DOUBLE_EQ(touches.moveBudgetMs(), -2);

    // With the budget used up, positions are only stored: finger 0 goes to 2 and then 3, finger 1
    // to 101.
    moved({{finger(0), 2, 2, 0}, {finger(1), 101, 101, 0}});
    moved({{finger(0), 3, 3, 0}});
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(touches.deferMoves());

    // The next frame starts with the latest position of each finger, in slot order.
    deliveryMicros = 1000;
    // update renews the 10 ms and then delivers what was held back, which costs 1 ms and leaves 9.
    touches.update();
    EXPECT_EQ(take(), (std::vector<Call> {{2, {0, 1}, {3, 101}, {3, 101}}}));
    EXPECT_FALSE(touches.deferMoves());
    EXPECT_DOUBLE_EQ(touches.moveBudgetMs(), 9);

    // Within the new budget moves go straight through again; a frame with
    // nothing held back delivers nothing.
    moved({{finger(1), 102, 102, 0}});
    EXPECT_EQ(take().size(), 1u);
    touches.update();
    EXPECT_TRUE(take().empty());
    EXPECT_DOUBLE_EQ(touches.moveBudgetMs(), 10);
}

TEST_F(TouchSystemTest, CancelAllCancelsEveryFingerDown)
{
    began({{finger(0), 1, 2, 0}, {finger(1), 3, 4, 0}});
    moved({{finger(1), 5, 6, 0}});
    take();
    // One cancel goes out per finger, at its last known position: finger 1 at 5, 6, where it
    // moved, not at 3, 4, where it began.
    touches.cancelAll();
    EXPECT_EQ(take(), (std::vector<Call> {{3, {0}, {1}, {2}}, {3, {1}, {5}, {6}}}));
    EXPECT_EQ(touches.activeCount(), 0);
    // No record is left: the fingers' ends are ignored and new fingers start at 0.
    ended({{finger(0), 1, 2, 0}});
    EXPECT_TRUE(take().empty());
    began({{finger(1), 7, 8, 0}});
    EXPECT_EQ(take(), (std::vector<Call> {{0, {0}, {7}, {8}}}));
}

TEST_F(TouchSystemTest, CancelAndEndOfUnknownFingersAreIgnored)
{
    began({{finger(0), 1, 2, 0}});
    take();
    // Unlike cancelAll, this uses the position in the batch, 9, 9. Finger 3 has no record and
    // gives no call, and the later end of finger 0 finds none either.
    cancelled({{finger(3), 0, 0, 0}, {finger(0), 9, 9, 0}});
    ended({{finger(0), 9, 9, 0}});
    EXPECT_EQ(take(), (std::vector<Call> {{3, {0}, {9}, {9}}}));
    EXPECT_EQ(touches.activeCount(), 0);
}

TEST_F(TouchSystemTest, NothingHappensBeforeStart)
{
    // A separate instance, because the fixture's own was started in SetUp.
    TouchSystem idle(nullptr);
    int delivered = 0;
    idle.setDispatchForTesting([&](int, int, const std::int64_t*, const float*, const float*) { ++delivered; });
    std::vector<TouchSet::Touch> batch = {{finger(0), 1, 1, 0}};
    TouchSet set(batch, 1);
    idle.touchesBegan(set);
    idle.touchesMoved(set);
    idle.update();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(idle.activeCount(), 0);
}

TEST_F(TouchSystemTest, LargeBatchesKeepEveryTouch)
{
    std::vector<TouchSet::Touch> batch;
    for (int i = 0; i < 12; ++i)
        batch.push_back({finger(i), float(i), float(i), 0});
    // Begins are delivered one by one, so 12 fingers make 12 calls, while the moves of one batch
    // below share a single call with 12 ids.
    began(batch);
    std::vector<Call> got = take();
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got[11], (Call {0, {11}, {11}, {11}}));
    for (auto& touch : batch)
        touch.x += 1;
    moved(batch);
    got = take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ids.size(), 12u);
    EXPECT_EQ(got[0].xs[11], 12);
}
