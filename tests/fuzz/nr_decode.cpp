// Fuzz target: each input is one display command buffer applied to a small scene with live
// nodes, filters and bitmap data. The seeds in corpus/nr_decode are the decoder tests' streams.

#include "runtime/core/Log.h"
#include "tests/nr/decode/DecodeScene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused buffer logs a line; at fuzzing rates that is all the fuzzer would do.
    ostrel::setLogLevel(5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so a read past the input is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    ostrel::nr::test::DecodeScene scene;
    scene.apply(bytes);
    return 0;
}
