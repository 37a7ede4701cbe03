// The CPU cost of the frame loop itself on the player's real screen (375 x 667 points at
// scale 2, 750 x 1334 pixels): one frame of a started runtime whose page does no script work
// (the player's update: layout check, EAGL scope, frame-begin bookkeeping, the native
// context's update, script tick and memory check; a page that draws nothing presents nothing
// new, so neither the present nor the screen clear after it run), against the bare GL frame
// of a screen of that size: clear and eglSwapBuffers on an EGL pbuffer of 750 x 1334, with
// no runtime in between. Prints both in microseconds of CPU time of the whole process (the
// GL rasteriser's threads do the clearing) and their ratio, and a frame that cleared the
// screen (and so presents) against the same bare frame; OSTREL_COPY_PRESENT=1 measures the
// present that copies every frame to memory.
//
// Every frame, on both sides, ends with glFinish: GL defers a clear until something needs its
// pixels, and a pbuffer's swap needs nothing, so without it the bare clear never runs.

#include "platform/app/Application.h"
#include "platform/app/Container.h"
#include "platform/gl/ScopedCurrentContext.h"
#include "platform/loop/DisplayLink.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Screen.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativePlayer_ios.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/ios/iOSNativeContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <time.h>

using namespace ostrel;

namespace {

// The player's screen: 375 x 667 points at scale 2.
constexpr int kScreenPixelsWide = 750;
constexpr int kScreenPixelsHigh = 1334;

double g_frameMicros = 0;
double g_swapMicros = 0;
double g_clearedFrameMicros = 0;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void quietLog(std::string_view)
{
}

// One frame, a display refresh after the one before, as the display link runs it, done when
// the screen context's GL work is.
void frame(OstrelNativePlayer_ios& player)
{
    static std::uint64_t refresh = 0;
    player.update(static_cast<double>(++refresh) / 60.0);
    platform::ScopedCurrentContext scope(player.getContext()->rootGLContext()->eaglContext());
    glFinish();
}

std::shared_ptr<OstrelNativePlayer_ios> startedPlayer()
{
    static std::shared_ptr<OstrelNativePlayer_ios> player = [] {
        auto made = OstrelNativePlayer_ios::getInstance();
        made->start();
        // Lay the screen out and run the first frame, which clears the screen.
        frame(*made);
        return made;
    }();
    return player;
}

void BM_EmptyFrame(benchmark::State& state)
{
    auto player = startedPlayer();
    double start = processCpuSeconds();
    for (auto _ : state)
        frame(*player);
    g_frameMicros = (processCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(player->getContext()->frameCount());
}

void BM_EmptyFramePresents(benchmark::State& state)
{
    // The share of frames presented: 0 for the empty page, whose frames draw nothing and so
    // present nothing new.
    auto player = startedPlayer();
    const platform::GLLayer& layer = *player->eaglView()->layer();
    std::uint64_t presents = layer.presentCount();
    for (auto _ : state)
        frame(*player);
    state.counters["presented"] = static_cast<double>(layer.presentCount() - presents)
        / static_cast<double>(state.iterations());
    state.counters["pixels"] = static_cast<double>(layer.screenImage().width() * layer.screenImage().height());
}

// A frame that drew: the page's clear of the screen through its state record, so the frame
// presents, and the screen is cleared after the present, as in the bare frame below.
void BM_ClearedFrame(benchmark::State& state)
{
    auto player = startedPlayer();
    iOSGLContext* root = player->getContext()->rootGLContext();
    const platform::GLLayer& layer = *player->eaglView()->layer();
    std::uint64_t presents = layer.presentCount();
    double start = processCpuSeconds();
    for (auto _ : state) {
        {
            platform::ScopedCurrentContext scope(root->eaglContext());
            glBindFramebuffer(GL_FRAMEBUFFER, root->getDefaultFramebuffer());
            GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, root->stateShadow()->boundFramebuffer());
        }
        frame(*player);
    }
    g_clearedFrameMicros = (processCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
    state.counters["presented"] = static_cast<double>(layer.presentCount() - presents)
        / static_cast<double>(state.iterations());
}

// The bare frame: a pbuffer of the screen's size on the same EGL display, cleared and swapped.
void BM_BareSwap(benchmark::State& state)
{
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        state.SkipWithError("no EGL display");
        return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        state.SkipWithError("no pbuffer config");
        return;
    }
    const EGLint size[] = {EGL_WIDTH, kScreenPixelsWide, EGL_HEIGHT, kScreenPixelsHigh, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, size);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    EGLContext previous = eglGetCurrentContext();
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        state.SkipWithError("no pbuffer context");
        return;
    }
    double start = processCpuSeconds();
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        eglSwapBuffers(display, surface);
        glFinish();
    }
    g_swapMicros = (processCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
    eglMakeCurrent(display, previousDraw, previousRead, previous);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
}

} // namespace

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFramePresents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClearedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSwap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A container of its own, the real screen and no log lines in the timing.
    char home[] = "/tmp/ostrel-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    platform::Container::setRootForTesting(home);
    platform::RunLoop::main().bindToCurrentThread();
    platform::DisplayLink::setStepped(true);
    platform::Screen::main().setBoundsForTesting({0, 0, 375, 667});
    platform::Screen::main().setScaleForTesting(2);
    SystemLogSink previous = setSystemLogSink(&quietLog);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    startedPlayer()->destroy();
    setSystemLogSink(previous);
    std::error_code error;
    std::filesystem::remove_all(home, error);

    std::printf("\n%-36s %12s\n", "", "CPU us/frame");
    std::printf("%-36s %12.2f\n", "empty frame (player update)", g_frameMicros);
    std::printf("%-36s %12.2f\n", "frame that cleared (presents)", g_clearedFrameMicros);
    std::printf("%-36s %12.2f\n", "bare clear + swap, 750x1334 pbuffer", g_swapMicros);
    if (g_swapMicros > 0) {
        std::printf("ratio (empty frame / bare swap): %.3f\n", g_frameMicros / g_swapMicros);
        std::printf("ratio (cleared frame / bare swap): %.3f\n", g_clearedFrameMicros / g_swapMicros);
    }
    return 0;
}
