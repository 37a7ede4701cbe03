// Seeded random mutations of the streams the encoder writes, run through the
// decoder on live contexts and placeholders for a few seconds: whatever the
// words say, the decoder logs and goes on (the sanitizers watch every read).

#include "runtime/core/Log.h"
#include "runtime/graphics/batch/GLBatch.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/batch/BatchSeeds.h"
#include "tests/graphics/gl/GlCallLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

using namespace ostrel;

namespace {

// Words a mutation plants: ids of every table and their edges, and values at the limits.
const std::uint32_t kInteresting[] = {0,    1,          2,          3,          4,     5,         6,    7,
                                      9,    37,         98,         99,         3000,  3001,      3020, 3022,
                                      3027, 3039,       3042,       3043,       4000,  4001,      4003, 4005,
                                      4006, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 80000, 0x3F800000};

} // namespace

class GLBatchMutationTest : public BatchFixture {
protected:
    void SetUp() override
    {
        BatchFixture::SetUp();
        startRuntime(true);
        harness->run(kBatchSeedScript);
        harness->step();
        ASSERT_GT(harness->number("seeds.length"), 0);
    }
};

TEST_F(GLBatchMutationTest, MutatedStreamsAreRefusedOrRunWithoutHarm)
{
    std::vector<std::vector<std::uint32_t>> seeds = readBatchSeeds(*harness);
    GLBatch* batch = encoderBatch(*harness);
    ASSERT_NE(batch, nullptr);

    // Quiet while mutating: thousands of refused commands would each log a line.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Always));
    std::mt19937 random(20261214);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // At least kRuns streams, however slow the machine; more while three seconds have not passed.
    constexpr int kRuns = 100;
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    while (runs < kRuns || std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        std::vector<std::uint32_t> words = seeds[pick(seeds.size())];
        for (std::size_t m = 1 + pick(4); m > 0 && !words.empty(); --m) {
            std::size_t at = pick(words.size());
            switch (pick(5)) {
            case 0:
                words[at] ^= 1u << pick(32);
                break;
            case 1:
                words[at] = kInteresting[pick(std::size(kInteresting))];
                break;
            case 2:
                words.resize(at + 1);
                break;
            case 3:
                words.insert(words.begin() + static_cast<std::ptrdiff_t>(at),
                             kInteresting[pick(std::size(kInteresting))]);
                break;
            default:
                words[at] = static_cast<std::uint32_t>(random());
                break;
            }
        }
        // Counts past the words, cut short, and negative.
        std::int64_t count = static_cast<std::int64_t>(words.size());
        switch (pick(8)) {
        case 0:
            count += 1000;
            break;
        case 1:
            count = static_cast<std::int64_t>(pick(words.size() + 1));
            break;
        case 2:
            count = -1;
            break;
        default:
            break;
        }
        batch->execute(words.data(), words.size() * 4, count);
        ++runs;
    }
    setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
    // A sound stream still runs after all that.
    GlCallLog log;
    std::vector<std::uint32_t> clear = {4001, static_cast<std::uint32_t>(harness->number("gl.nid")), 12,
                                        GL_COLOR_BUFFER_BIT};
    batch->execute(clear.data(), clear.size() * 4, 4);
    EXPECT_EQ(std::count(log.calls().begin(), log.calls().end(), "glClear 16384"), 1);
}
