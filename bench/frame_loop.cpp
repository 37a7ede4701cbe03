// The CPU cost of the frame loop itself: one frame of a started runtime whose page does no
// script work (the player's update: layout check, EAGL scope, screen clear, frame-begin
// bookkeeping, the native context's update, present, script tick and memory check), against
// a frame that only presents a 1x1 screen on the same GL context. Prints both in
// microseconds of this thread's CPU time and their ratio.

#include "platform/app/Application.h"
#include "platform/app/Container.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Screen.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/ios/iOSNativeContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>

using namespace ostrel;

namespace {

double g_frameMicros = 0;
double g_swapMicros = 0;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void quietLog(std::string_view)
{
}

std::shared_ptr<OstrelNativePlayer_ios> startedPlayer()
{
    static std::shared_ptr<OstrelNativePlayer_ios> player = [] {
        auto made = OstrelNativePlayer_ios::getInstance();
        made->start();
        // Lay the screen out and run the first frame, which clears the screen.
        made->update();
        return made;
    }();
    return player;
}

void BM_EmptyFrame(benchmark::State& state)
{
    auto player = startedPlayer();
    double start = threadCpuSeconds();
    for (auto _ : state)
        player->update();
    g_frameMicros = (threadCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(player->getContext()->frameCount());
}

void BM_SwapOnly(benchmark::State& state)
{
    auto player = startedPlayer();
    iOSGLContext* root = player->getContext()->rootGLContext();
    const platform::GLLayer& layer = *player->eaglView()->layer();
    std::uint64_t presents = layer.presentCount();
    player->enterEAGLContext();
    double start = threadCpuSeconds();
    for (auto _ : state)
        root->swapBuffers();
    g_swapMicros = (threadCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
    player->exitEAGLContext();
    // Every swap must have reached the 1x1 screen, or the comparison is with a failed present.
    state.counters["presented"] = static_cast<double>(layer.presentCount() - presents)
        / static_cast<double>(state.iterations());
    state.counters["pixels"] = static_cast<double>(layer.screenImage().width() * layer.screenImage().height());
}

} // namespace

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwapOnly)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A container of its own, a 1x1 screen and no log lines in the timing.
    char home[] = "/tmp/ostrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    platform::Container::setRootForTesting(home);
    platform::RunLoop::main().bindToCurrentThread();
    platform::DisplayLink::setStepped(true);
    platform::Screen::main().setBoundsForTesting({0, 0, 1, 1});
    platform::Screen::main().setScaleForTesting(1);
    SystemLogSink previous = setSystemLogSink(&quietLog);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    startedPlayer()->destroy();
    setSystemLogSink(previous);
    std::error_code error;
    std::filesystem::remove_all(home, error);

    std::printf("\n%-36s %12s\n", "", "CPU us/frame");
    std::printf("%-36s %12.2f\n", "empty frame (player update)", g_frameMicros);
    std::printf("%-36s %12.2f\n", "1x1 swap only (same context)", g_swapMicros);
    if (g_swapMicros > 0)
        std::printf("ratio (empty frame / swap only): %.3f\n", g_frameMicros / g_swapMicros);
    return 0;
}
