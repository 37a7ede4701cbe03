// Decoding and converting to RGBA the 300 pictures of a 10 s 640x360 MPEG-4
// clip at 30 fps through the media player (item made, played on the stepped
// media clock, the current picture read after each 1/30 s step), against a
// bare libavformat + libavcodec + libswscale loop over the same file. Both run
// on this thread alone, so each round is timed by the thread's CPU clock: on a
// shared machine the wall clock measures the neighbours. Prints the ratio of
// the best rounds.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/loop/RunLoop.h"
#include "platform/media/MediaClock.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaPlayerItem.h"
#include "tests/support/VideoFixtures.h"

namespace {

// Times two ways of turning the same generated clip into RGBA pictures and prints their CPU cost
// side by side. main prepares the run loop, the stepped clock and the clip before any benchmark
// starts, since the timed bodies rely on all three. Each benchmark hands its decoding function to
// measure, which passes it the clip's path, checks the number of pictures it returns and leaves
// the best round in a global. main reads those globals for the table once the benchmarks have
// ended and the clip's directory is gone.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 30;
constexpr int kFrames = 300;

struct Clip {
    std::string dir;
    std::string path;
};

const Clip& clip()
{
    // Encoded on the first call and reused afterwards, so both decoders read the same file.
    static Clip made = [] {
        Clip c;
        c.dir = (std::filesystem::temp_directory_path() / "ostrel-bench-video").string();
        std::filesystem::create_directories(c.dir);
        c.path = c.dir + "/clip.mp4";
        // A moving gradient, so every picture carries work for the decoder.
        std::string error = ostrel::test::encodeClip(c.path, kWidth, kHeight, kFps, kFrames,
                                                     [](int index, int width, int height, std::uint8_t* rgba) {
                                                         for (int y = 0; y < height; ++y) {
                                                             for (int x = 0; x < width; ++x) {
                                                                 std::uint8_t* p = rgba
                                                                     + (static_cast<std::size_t>(y) * width + x) * 4;
                                                                 // The casts wrap modulo 256, which keeps the
                                                                 // gradient moving: x = 300 in picture 0 gives 44,
                                                                 // and y = 0 in picture 1 gives -1, stored as 255.
                                                                 p[0] = static_cast<std::uint8_t>(x + index * 3);
                                                                 p[1] = static_cast<std::uint8_t>(y * 2 - index);
                                                                 p[2] = static_cast<std::uint8_t>((x ^ y) + index * 5);
                                                                 p[3] = 255;
                                                             }
                                                         }
                                                     });
        // A failure is only reported here; the path is returned all the same, and measure's
        // picture count decides whether a round stands.
        if (!error.empty())
            std::fprintf(stderr, "clip: %s\n", error.c_str());
        return c;
    }();
    return made;
}

double g_playerMs = 0;
double g_bareMs = 0;

// Pictures read through the player; each read is the picture of the clock's time.
int decodeWithPlayer(const std::string& path)
{
    using namespace ostrel::platform;
    std::shared_ptr<MediaPlayerItem> item = MediaPlayerItem::create(path);
    // The item's status arrives on the main loop.
    RunLoop::main().runOnce();
    std::shared_ptr<MediaPlayer> player = MediaPlayer::create(item);
    player->play();
    VideoFrame frame;
    int pictures = 0;
    // Differs from a first picture at time 0, so that one is counted too.
    double last = -1;
    for (int i = 0; i < kFrames; ++i) {
        // A read that returns the same picture time again is not counted, so a total of 300 means
        // 300 changes of picture.
        if (player->copyCurrentFrame(frame) && frame.time != last) {
            ++pictures;
            last = frame.time;
        }
        benchmark::DoNotOptimize(frame.rgba.data());
        // Advancing after the read makes the first read fall at the starting time and the last one
        // 299/30 s, about 9.97 s, later.
        MediaClock::advance(1.0 / kFps);
    }
    return pictures;
}

// What any FFmpeg client writes: demux, decode, convert each picture to RGBA.
int decodeBare(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    SwsContext* sws = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::uint8_t> rgba;
    int pictures = 0;
    // Takes every picture the decoder has ready, as one packet need not yield exactly one; the
    // loop ends when the decoder wants more input or is finished.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            // Returns the same context while size and format stay the same, so the setup is paid
            // once per round. Source and destination sizes match, so only the pixel format
            // changes.
            sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
            rgba.resize(static_cast<std::size_t>(frame->width) * frame->height * 4);
            std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
            // Bytes per row of packed RGBA: 640 * 4 = 2560.
            int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
            benchmark::DoNotOptimize(rgba.data());
            ++pictures;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        receive();
    }
    // A null packet starts draining: the decoder gives up the pictures it still holds back,
    // without which the count could fall short of 300.
    avcodec_send_packet(codec, nullptr);
    receive();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return pictures;
}

// Counts only the calling thread's CPU time, so work moved to another thread would drop out of the
// figure. 2 s and 500,000,000 ns give 2500 ms.
double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template<typename Body>
void measure(benchmark::State& state, double& figure, Body body)
{
    double best = 0;
    for (auto _ : state) {
        double start = threadCpuMilliseconds();
        int pictures = body(clip().path);
        double ms = threadCpuMilliseconds() - start;
        // A round with missing pictures did less work, so it ends the benchmark and leaves figure
        // unwritten.
        if (pictures != kFrames) {
            state.SkipWithError("not every picture was decoded");
            return;
        }
        // Zero stands for no round yet, so the first time is taken as it is.
        best = best == 0 ? ms : std::min(best, ms);
    }
    figure = best;
}

void BM_MediaPlayer300Frames(benchmark::State& state)
{
    measure(state, g_playerMs, decodeWithPlayer);
}

void BM_Bare300Frames(benchmark::State& state)
{
    measure(state, g_bareMs, decodeBare);
}

} // namespace

// With a minimum time the library may call the function several times while it settles the
// iteration count; each completed call overwrites the global, so the last one is printed.
BENCHMARK(BM_MediaPlayer300Frames)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Bare300Frames)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    ostrel::platform::RunLoop::main().bindToCurrentThread();
    ostrel::platform::MediaClock::setStepped(true);
    // Encodes the clip now, so that the first timed round does not include it.
    clip();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(clip().dir);

    std::printf("\n%-40s %10s %8s\n", "300 pictures of 640x360, to RGBA", "cpu ms", "ratio");
    std::printf("%-40s %10.2f %8.3f\n", "media player on the stepped clock", g_playerMs,
                g_bareMs > 0 ? g_playerMs / g_bareMs : 0.0);
    std::printf("%-40s %10.2f %8.3f\n", "bare FFmpeg loop", g_bareMs, 1.0);
    return 0;
}
