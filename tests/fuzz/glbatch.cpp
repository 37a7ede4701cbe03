// Fuzz target: the bytes of each input run as one flush through the GL batch that a batched
// runtime's encoder uses, on a headless screen with a WebGL and a 2D context registered and live
// placeholders. The seeds in corpus/glbatch are flushes of the encoder tests' page script. Runs
// with OSTREL_SOURCE_DIR set (the page layer is read from the source tree) and
// EGL_PLATFORM=surfaceless.
//
// Every input gets a world of its own, built before it and torn down after it: the screen, the
// runtime with its page script, the contexts, the placeholders and the image cache. An input
// can bind, create, delete and resize almost anything, and what one left behind would be part
// of the next one's run; a crash found so would not replay from the file the fuzzer writes. The
// world costs more than the flush, so fewer inputs run a second, each one standing alone.

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/batch/BatchSeeds.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzWorld final : public BatchFixture {
public:
    FuzzWorld()
    {
        SetUp();
        startRuntime(true);
        harness->run(kBatchSeedScript);
        harness->step();
        batch = encoderBatch(*harness);
    }
    ~FuzzWorld() override { TearDown(); }
    void TestBody() override { }

    ostrel::GLBatch* batch = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A small graphics budget keeps an input that asks for huge drawing buffers inside the
    // fuzzer's memory limit.
    ostrel::GraphicsMemory::setBudget(std::uint64_t {128} << 20);
    // Refused commands are the common case here; their lines would cost more than the runs.
    ostrel::setLogLevel(static_cast<std::int32_t>(ostrel::LogLevel::Always));
    FuzzWorld world;
    return world.batch ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzWorld world;
    if (world.batch)
        world.batch->execute(data, size, static_cast<std::int64_t>(size / 4));
    return 0;
}
