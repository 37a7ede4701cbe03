// The graphics memory budget: leases that grow, shrink and are refused, and the two holders
// that meet it first, a canvas's storage and an image's decoded pixels.

#include "runtime/graphics/gl/GraphicsMemory.h"

#include "runtime/graphics/canvas/CanvasRenderTarget.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/image/ImageEncoder.h"

#include "platform/gl/EAGLContext.h"
#include "tests/graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <memory>
#include <thread>
#include <vector>

using namespace ostrel;

namespace {

class GraphicsMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { GraphicsMemory::setBudget(1000); }
    void TearDown() override { GraphicsMemory::setBudget(GraphicsMemory::kDefaultBudget); }
};

TEST_F(GraphicsMemoryTest, LeasesGrowShrinkAndAreRefusedPastTheBudget)
{
    const std::uint64_t base = GraphicsMemory::inUse();
    GraphicsMemory::setBudget(base + 100);
    GraphicsMemoryLease a, b;
    struct Step {
        GraphicsMemoryLease* lease;
        std::uint64_t bytes;
        bool granted;
        std::uint64_t held;
    };
    const Step steps[] = {
        {&a, 60, true, 60},  {&b, 50, false, 0}, {&a, 30, true, 30},   {&b, 70, true, 70},
        {&b, 71, false, 70}, {&a, 0, true, 0},   {&b, 100, true, 100},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.lease->resize(step.bytes), step.granted) << step.bytes;
        EXPECT_EQ(step.lease->bytes(), step.held) << step.bytes;
    }
    EXPECT_EQ(GraphicsMemory::inUse(), base + 100);
    {
        GraphicsMemoryLease moved = std::move(b);
        EXPECT_EQ(b.bytes(), 0u);
        EXPECT_EQ(moved.bytes(), 100u);
    }
    EXPECT_EQ(GraphicsMemory::inUse(), base) << "a lease gives its bytes back as it goes";
    EXPECT_EQ(GraphicsMemory::peak(), base + 100);
}

// A request the budget refuses runs the reclaimer the runtime gave (the test's frees a lease
// it calls garbage), on the giver's thread only, never inside itself nor for more than the
// whole budget. A run makes progress when the request then fits or a quarter of it was freed;
// runs without progress make the next ones for a picture drawn every frame wait 1, 2, 4 ...
// frames, whether they free nothing or a little each time. New evidence ends the wait: a later
// frame for a request made once, leases of a quarter of the request since the last run that
// are still held.
TEST_F(GraphicsMemoryTest, ARefusedRequestReclaimsAndBacksOffWhileNothingIsFreed)
{
    using Ask = GraphicsMemory::Ask;
    const std::uint64_t base = GraphicsMemory::inUse();
    GraphicsMemory::setBudget(base + 100);
    GraphicsMemoryLease garbage, kept, crumbs;
    std::uint64_t frame = 0;
    int runs = 0;
    bool nestedRan = true;
    const int owner = 0;
    // Taken away however the test ends: the reclaimer refers to this test's locals.
    struct Clear {
        const void* owner;
        ~Clear() { GraphicsMemory::clearReclaimer(owner); }
    } clear {&owner};
    const GraphicsMemory::Reclaimer reclaimer {[&] {
                                                   ++runs;
                                                   garbage.reset();
                                                   if (crumbs.bytes())
                                                       crumbs.resize(crumbs.bytes() - 1);
                                                   nestedRan = GraphicsMemory::reclaim(1);
                                               },
                                               [&] { return frame; }};
    GraphicsMemory::setReclaimer(&owner, reclaimer);

    ASSERT_TRUE(garbage.resize(80));
    EXPECT_TRUE(GraphicsMemory::makeRoom(20)) << "fits without a run";
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(GraphicsMemory::makeRoom(50)) << "the run frees the garbage";
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(nestedRan) << "a run never starts inside a run";

    ASSERT_TRUE(kept.resize(80));
    EXPECT_FALSE(GraphicsMemory::reclaim(GraphicsMemory::budget() + 1)) << "more than the whole budget never fits";
    EXPECT_EQ(runs, 1);
    bool ranElsewhere = true;
    std::thread([&] { ranElsewhere = GraphicsMemory::reclaim(50); }).join();
    EXPECT_FALSE(ranElsewhere) << "only the giver's thread runs it";

    // Frames at which a refused draw of 50 finds a run, while nothing can be freed, while each
    // run frees one byte of 20 (a small canvas the game drops each frame), and while the game
    // leases a quarter of the request and gives it back before each draw (a canvas made at one
    // size and sized at once): no progress, and no new evidence either.
    struct Step {
        std::uint64_t frame;
        bool runs;
    };
    const Step steps[] = {{0, true}, {0, false}, {1, true}, {2, false}, {3, true}, {6, false}, {7, true}};
    struct Play {
        const char* name;
        std::uint64_t crumbBytes;
        std::uint64_t churnBytes;
    };
    for (const Play& play : {Play {"frees nothing", 0, 0}, Play {"frees a little", 20, 0}, Play {"churns", 0, 15}}) {
        SCOPED_TRACE(play.name);
        GraphicsMemory::setReclaimer(&owner, reclaimer);
        ASSERT_TRUE(crumbs.resize(play.crumbBytes));
        for (const Step& step : steps) {
            frame = step.frame;
            if (play.churnBytes) {
                GraphicsMemoryLease churn;
                ASSERT_TRUE(churn.resize(play.churnBytes));
            }
            const int before = runs;
            EXPECT_FALSE(GraphicsMemory::makeRoom(50, Ask::EveryFrame)) << "frame " << step.frame;
            EXPECT_EQ(runs - before, step.runs ? 1 : 0) << "frame " << step.frame;
        }
        crumbs.reset();
    }
    // The wait holds (frame 8, next run at 15) for the draw, not for a request made once in a
    // later frame than the last run: script may have dropped since what that run found held.
    frame = 8;
    int before = runs;
    EXPECT_FALSE(GraphicsMemory::makeRoom(50, Ask::EveryFrame));
    EXPECT_EQ(runs, before);
    EXPECT_FALSE(GraphicsMemory::makeRoom(50, Ask::Once));
    EXPECT_EQ(runs, before + 1);
    EXPECT_FALSE(GraphicsMemory::makeRoom(50, Ask::Once)) << "the same frame again";
    EXPECT_EQ(runs, before + 1);
    // What was leased since the last run, a quarter of the request, may be garbage already.
    frame = 9;
    kept.reset();
    ASSERT_TRUE(garbage.resize(12));
    ASSERT_TRUE(kept.resize(80));
    before = runs;
    EXPECT_TRUE(GraphicsMemory::makeRoom(15, Ask::EveryFrame));
    EXPECT_EQ(runs, before + 1);
    // Garbage again: a run that frees it makes progress, and the wait is over.
    ASSERT_TRUE(garbage.resize(10));
    EXPECT_TRUE(GraphicsMemory::makeRoom(20, Ask::EveryFrame));
    EXPECT_EQ(garbage.bytes(), 0u);
    ASSERT_TRUE(garbage.resize(10));
    EXPECT_TRUE(GraphicsMemory::makeRoom(20, Ask::EveryFrame)) << "a run that freed does not make the next wait";

    const int other = 0;
    GraphicsMemory::clearReclaimer(&other);
    before = runs;
    ASSERT_TRUE(garbage.resize(10));
    EXPECT_TRUE(GraphicsMemory::makeRoom(20)) << "only the giver takes it away";
    GraphicsMemory::clearReclaimer(&owner);
    ASSERT_TRUE(garbage.resize(10));
    EXPECT_FALSE(GraphicsMemory::makeRoom(20));
    EXPECT_EQ(runs, before + 1);
}

// Only a call script made may reclaim for a lease it is refused: a batched flush or the
// renderer's own frame run no collection in the middle of their work.
TEST_F(GraphicsMemoryTest, OnlyAScriptCallReclaimsForALease)
{
    const std::uint64_t base = GraphicsMemory::inUse();
    GraphicsMemory::setBudget(base + 100);
    GraphicsMemoryLease garbage;
    int runs = 0;
    const int owner = 0;
    struct Clear {
        const void* owner;
        ~Clear() { GraphicsMemory::clearReclaimer(owner); }
    } clear {&owner};
    GraphicsMemory::setReclaimer(&owner,
                                 {[&] {
                                      ++runs;
                                      garbage.reset();
                                  },
                                  [] { return std::uint64_t(0); }});
    ASSERT_TRUE(garbage.resize(80));
    EXPECT_FALSE(GraphicsMemory::makeRoomInCall(50));
    EXPECT_EQ(runs, 0);
    {
        GraphicsMemory::ScriptCall call;
        EXPECT_TRUE(GraphicsMemory::makeRoomInCall(50));
    }
    EXPECT_EQ(runs, 1);
}

TEST_F(GraphicsMemoryTest, CanvasSizeLimits)
{
    struct Case {
        std::int64_t width, height;
        std::int32_t maxTexture;
        bool allowed;
    };
    const Case cases[] = {
        {300, 150, 16384, true},  {0, 0, 16384, true},        {16384, 16384, 16384, true},
        {16385, 1, 16384, false}, {100000, 100000, 0, false}, {32767, 8192, 0, true},
        {32767, 8193, 0, false},  {32767, 8192, 4096, false}, {-1, 10, 16384, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GraphicsMemory::canvasSizeAllowed(c.width, c.height, c.maxTexture), c.allowed)
            << c.width << " x " << c.height << " under " << c.maxTexture;
    EXPECT_EQ(GraphicsMemory::canvasBytes(100000, 100000), 40000000000ull) << "no overflow";
}

// A small file that decodes to many pixels is refused before its pixels are made; within the
// budget, the pixels hold their bytes while they live.
TEST_F(GraphicsMemoryTest, DecodedPixelsCountAgainstTheBudget)
{
    std::vector<std::uint8_t> zeros(512 * 512 * 4, 0);
    ByteBuffer png = encodePng(false, zeros.data(), 512, 512);
    const std::uint64_t base = GraphicsMemory::inUse();
    GraphicsMemory::setBudget(base + 512 * 512 * 4 - 1);
    {
        LogCapture log;
        DecodedImage refused = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(log.contains("over the graphics memory budget"));
    }
    EXPECT_EQ(GraphicsMemory::inUse(), base);
    GraphicsMemory::setBudget(base + 512 * 512 * 4);
    {
        DecodedImage decoded = decodeImage(png.data(), png.size(), GL_UNSIGNED_BYTE, 4, false, false);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(GraphicsMemory::inUse(), base + 512 * 512 * 4);
    }
    EXPECT_EQ(GraphicsMemory::inUse(), base);
}

// A canvas the budget cannot hold has no storage (a 1 x 1 surface); shrunk within the budget,
// it has storage again.
TEST_F(GraphicsMemoryTest, ACanvasPastTheBudgetHasNoStorage)
{
    auto host = platform::EAGLContext::currentContext();
    {
        auto root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
        auto* shared = new Shared2dContext(std::make_unique<GLContext>(root.get(), GLContext::KindShared2d));
        GraphicsMemory::setBudget(GraphicsMemory::inUse() + 1024 * 1024);
        {
            CanvasRenderTarget target(*shared, 1);
            ASSERT_TRUE(target.hasStorage()) << "300 x 150 fits";
            LogCapture log;
            target.resize(1024, 1024);
            EXPECT_FALSE(target.hasStorage());
            EXPECT_EQ(target.width(), 1);
            EXPECT_TRUE(log.contains("CanvasResize(1024, 1024) is over the graphics memory budget"));
            target.resize(256, 256);
            EXPECT_TRUE(target.hasStorage());
            EXPECT_EQ(target.width(), 256);
        }
        shared->release();
    }
    platform::EAGLContext::setCurrentContext(host);
}

} // namespace
