// Fuzz target: the bytes of each input run as one flush through the GL batch that a batched
// runtime's encoder uses, on a headless screen with a WebGL and a 2D context registered and live
// placeholders. The seeds in corpus/glbatch are flushes of the encoder tests' page script. Runs
// with OSTREL_SOURCE_DIR set (the page layer is read from the source tree) and
// EGL_PLATFORM=surfaceless.

#include "runtime/core/Log.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/batch/BatchSeeds.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzWorld final : public BatchFixture {
public:
    void TestBody() override { }

    bool start()
    {
        SetUp();
        startRuntime(true);
        // One world serves every input, so drawing buffers grown by earlier inputs stay; a small
        // graphics budget keeps the whole run's memory inside the fuzzer's limit.
        ostrel::GraphicsMemory::setBudget(std::uint64_t {128} << 20);
        harness->run(kBatchSeedScript);
        harness->step();
        batch = encoderBatch(*harness);
        // Refused commands are the common case here; their lines would cost more than the runs.
        ostrel::setLogLevel(static_cast<std::int32_t>(ostrel::LogLevel::Always));
        return batch != nullptr;
    }

    ostrel::GLBatch* batch = nullptr;
};

FuzzWorld* g_world = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_world = new FuzzWorld;
    return g_world->start() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_world && g_world->batch)
        g_world->batch->execute(data, size, static_cast<std::int64_t>(size / 4));
    return 0;
}
