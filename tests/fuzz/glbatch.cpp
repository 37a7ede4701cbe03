// libFuzzer target: the bytes of each input run as one flush through the GL
// batch that a batched runtime's encoder uses, on a headless screen with a WebGL
// and a 2D context registered and live placeholders. At start the flushes of the
// seed script are written as files into the first corpus folder given, so the
// fuzzer begins from real streams. Run with OSTREL_SOURCE_DIR set (the page
// layer is read from the source tree) and EGL_PLATFORM=surfaceless.

#include "runtime/core/Log.h"
#include "tests/graphics/batch/BatchFixture.h"
#include "tests/graphics/batch/BatchSeeds.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

class FuzzWorld final : public BatchFixture {
public:
    void TestBody() override { }

    bool start(const char* corpus)
    {
        SetUp();
        startRuntime(true);
        harness->run(kBatchSeedScript);
        harness->step();
        batch = encoderBatch(*harness);
        if (corpus) {
            int n = 0;
            for (const std::vector<std::uint32_t>& seed : readBatchSeeds(*harness)) {
                std::ofstream out(std::string(corpus) + "/seed-" + std::to_string(n++), std::ios::binary);
                out.write(reinterpret_cast<const char*>(seed.data()),
                          static_cast<std::streamsize>(seed.size() * sizeof(std::uint32_t)));
            }
        }
        // Refused commands are the common case here; their lines would cost more than the runs.
        ostrel::setLogLevel(static_cast<std::int32_t>(ostrel::LogLevel::Always));
        return batch != nullptr;
    }

    ostrel::GLBatch* batch = nullptr;
};

FuzzWorld* g_world = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* corpus = nullptr;
    for (int i = 1; i < *argc; ++i) {
        if ((*argv)[i][0] != '-') {
            corpus = (*argv)[i];
            break;
        }
    }
    g_world = new FuzzWorld;
    return g_world->start(corpus) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_world && g_world->batch)
        g_world->batch->execute(data, size, static_cast<std::int64_t>(size / 4));
    return 0;
}
