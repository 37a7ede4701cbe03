// Decoding a 10 s stereo 44.1 kHz MP3 and Ogg Vorbis file to 16-bit PCM through
// the platform's AudioFile reader (0.1 s reads, as the stream threads do),
// against a bare libavformat + libavcodec + libswresample loop over the same
// file; and the main-thread cost of the audio engine's update with 24 playing
// voices (half static, half streamed) on a loopback device, against the bare
// OpenAL state queries update has to make for them. Prints the ratios.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/AudioDevice.h"
#include "platform/media/AudioFile.h"
#include "runtime/web/media/AudioEngineImpl.h"
#include "runtime/web/media/AudioVoice.h"
#include "runtime/web/media/DecodedSound.h"
#include "tests/support/AudioFixtures.h"

namespace {

constexpr int kRate = 44100;
// Frames per channel, 441,000 for the ten seconds; the encoded files are made with this length and
// measureDecode checks the decoded count against it.
constexpr std::int64_t kFrames = 10 * kRate;

struct Files {
    std::string dir;
    std::string mp3;
    std::string ogg;
    std::string shortWav;
    std::string longWav;
};

// The first call writes all four files and later calls return the same paths, so the benchmarks
// share one set until main removes the directory.
const Files& files()
{
    static Files made = [] {
        Files f;
        f.dir = (std::filesystem::temp_directory_path() / "ostrel-bench-audio").string();
        std::filesystem::create_directories(f.dir);
        f.mp3 = f.dir + "/ten.mp3";
        f.ogg = f.dir + "/ten.ogg";
        f.shortWav = f.dir + "/short.wav";
        f.longWav = f.dir + "/long.wav";
        ostrel::test::encodeSine(f.mp3, ostrel::test::EncodedKind::Mp3, kRate, 2, kFrames);
        ostrel::test::encodeSine(f.ogg, ostrel::test::EncodedKind::OggVorbis, kRate, 2, kFrames);
        ostrel::test::writeSineWav(f.shortWav, kRate, 2, kRate * 5);
        ostrel::test::writeSineWav(f.longWav, kRate, 2, kRate * 10);
        return f;
    }();
    return made;
}

// Each benchmark leaves its mean here for main's table: milliseconds per decode for the first
// four, microseconds per round for the last two. The library may call a benchmark several times
// while it settles the iteration count, and each completed call overwrites the figure, so the last
// one stands. Zero means no call completed.
double g_readerMp3 = 0;
double g_bareMp3 = 0;
double g_readerOgg = 0;
double g_bareOgg = 0;
double g_updateMicros = 0;
double g_bareQueryMicros = 0;

// Returns the number of frames read, or -1 when the file does not open, which measureDecode then
// reports as an incomplete decode.
std::int64_t decodeWithReader(const std::string& path)
{
    std::unique_ptr<ostrel::platform::AudioFile> file;
    if (ostrel::platform::AudioFile::open(path, file) != 0)
        return -1;
    ostrel::platform::AudioStreamFormat format;
    file->fileDataFormat(format);
    // The client format is the file's own, so no change of rate or channel count is asked for.
    file->setClientFormat(format);
    // At 44,100 Hz this is 4,410 frames, and in stereo the buffer holds 8,820 samples.
    auto chunk = static_cast<std::uint32_t>(format.sampleRate * 0.1);
    std::vector<std::int16_t> buffer(chunk * format.channels);
    std::int64_t total = 0;
    while (true) {
        // The count goes in as the room available and comes back as the frames read, so it is set
        // again before every read; zero marks the end.
        std::uint32_t frames = chunk;
        file->read(frames, buffer.data());
        if (!frames)
            break;
        total += frames;
    }
    return total;
}

// What any FFmpeg client writes: demux, decode, convert each frame to interleaved s16.
std::int64_t decodeBare(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    // The parameters have to be in the context before it is opened: for Vorbis they carry the
    // setup headers, without which the decoder cannot start.
    avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
    // As the reader does: the decoder then trims the encoder delay with correct timestamps.
    codec->pkt_timebase = format->streams[index]->time_base;
    avcodec_open2(codec, decoder, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout out {};
    // Input and output share rate and channel count, so the converter only changes the sample
    // format and never needs more output room than the frame's own sample count.
    av_channel_layout_default(&out, codec->ch_layout.nb_channels);
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout, codec->sample_fmt,
                        codec->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Room for 8,192 stereo frames; an MP3 frame of 1,152 needs 2,304 of these 16,384 samples. A
    // larger frame makes it grow.
    std::vector<std::int16_t> pcm(8192 * 2);
    std::int64_t total = 0;
    // Takes every frame the decoder has ready, since one packet may give none or several. Emptying
    // it after each packet also leaves it able to accept the next. Each frame overwrites the
    // samples of the one before; only the count is kept.
    auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            if (static_cast<std::size_t>(frame->nb_samples) * 2 > pcm.size())
                pcm.resize(static_cast<std::size_t>(frame->nb_samples) * 2);
            auto* outData = reinterpret_cast<std::uint8_t*>(pcm.data());
            total += swr_convert(swr, &outData, frame->nb_samples,
                                 const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(codec, packet);
        // The packet is released whether or not it belonged to the audio stream, because
        // av_read_frame hands over a new reference each time.
        av_packet_unref(packet);
        receive();
    }
    // A null packet tells the decoder that the input has ended, so that the last receive gets the
    // frames it still holds; without it the tail would be missing from the total.
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    av_channel_layout_uninit(&out);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return total;
}

// Times whole decodes, opening and closing included, and stores the mean in milliseconds. A failed
// decode returns before the figure is written.
template<typename Body>
void measureDecode(benchmark::State& state, const std::string& path, double& figure, Body body)
{
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::int64_t frames = body(path);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Up to 2,048 frames, about 46 ms, may be missing at the codec's edges: 438,952 or more
        // pass. A reader's -1 fails here too.
        if (frames < kFrames - 2048) {
            state.SkipWithError("the file did not decode whole");
            return;
        }
    }
    figure = seconds / static_cast<double>(state.iterations()) * 1e3;
}

void BM_ReaderMp3(benchmark::State& state)
{
    measureDecode(state, files().mp3, g_readerMp3, decodeWithReader);
}
void BM_BareMp3(benchmark::State& state)
{
    measureDecode(state, files().mp3, g_bareMp3, decodeBare);
}
void BM_ReaderOgg(benchmark::State& state)
{
    measureDecode(state, files().ogg, g_readerOgg, decodeWithReader);
}
void BM_BareOgg(benchmark::State& state)
{
    measureDecode(state, files().ogg, g_bareOgg, decodeBare);
}

// The set-up both engine benchmarks share: 24 started voices, the even ones on the 5 s file and
// the odd ones on the 10 s file. It is built before the timed loop, so loading and starting are
// not in the figures.
struct Engine {
    Engine()
    {
        std::unique_ptr<ostrel::platform::AudioDevice> device = ostrel::platform::AudioDevice::openLoopback(kRate);
        engine = std::make_unique<ostrel::AudioEngineImpl>(0, std::move(device));
        for (int i = 0; i < 24; ++i) {
            voices.push_back(engine->createVoice(nullptr));
            ostrel::AudioVoice* voice = voices.back().get();
            const std::string& path = i % 2 ? files().longWav : files().shortWav;
            voice->setPath(path);
            engine->loadSound(path, voice);
            voice->clearStopRequested();
        }
        engine->update(0);
        engine->update(0);
        for (auto& voice : voices)
            engine->startVoice(voice.get(), false);
    }
    ~Engine()
    {
        // The voices go before the engine that created them. The members' declaration order gives
        // the same sequence, so keep the engine declared first.
        voices.clear();
        engine.reset();
    }
    std::unique_ptr<ostrel::AudioEngineImpl> engine;
    std::vector<std::unique_ptr<ostrel::AudioVoice>> voices;
};

// The loopback device mixes only when asked, so every voice stays playing throughout.
void BM_EngineUpdate24Voices(benchmark::State& state)
{
    Engine e;
    // A voice that is not playing could make the update cheaper and the ratio misleading, so the
    // run stops here instead of giving a figure.
    for (auto& voice : e.voices) {
        if (!voice->playing()) {
            state.SkipWithError("a voice did not start");
            return;
        }
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        e.engine->update(1.0f / 60);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_updateMicros = seconds / static_cast<double>(state.iterations()) * 1e6;
}

// The baseline for the update: one state query per voice, 24 per iteration. The engine is built
// here because the queries go to its voices' sources, which live only as long as it does.
void BM_BareSourceQueries24(benchmark::State& state)
{
    Engine e;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto& voice : e.voices) {
            ALint value = 0;
            alGetSourcei(voice->source(), AL_SOURCE_STATE, &value);
            // Keeps the compiler from treating the queried value as unused.
            benchmark::DoNotOptimize(value);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_bareQueryMicros = seconds / static_cast<double>(state.iterations()) * 1e6;
}

} // namespace

// The minimum time makes the library repeat a decode until about two seconds are measured, which
// steadies the mean. The unit affects only the library's own report; main's table uses the figures
// as stored.
BENCHMARK(BM_ReaderMp3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareMp3)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReaderOgg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareOgg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineUpdate24Voices)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BareSourceQueries24)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the options it knows, so anything left is a mistake, and the
    // program ends before any file is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    av_log_set_level(AV_LOG_ERROR);
    // Makes the files up front, so that the encoding falls outside every benchmark.
    files();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(files().dir);

    // A baseline of zero, as when a filter left the bare benchmark out, gives 0 instead of a
    // division by zero. Otherwise 30 ms against 20 ms shows as 1.500, and above 1 means slower
    // than the bare code.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\n%-36s %12s %8s\n", "decode of 10 s stereo", "ms", "ratio");
    std::printf("%-36s %12.2f %8.3f\n", "AudioFile, MP3", g_readerMp3, ratio(g_readerMp3, g_bareMp3));
    std::printf("%-36s %12.2f %8.3f\n", "bare FFmpeg loop, MP3", g_bareMp3, 1.0);
    std::printf("%-36s %12.2f %8.3f\n", "AudioFile, Ogg Vorbis", g_readerOgg, ratio(g_readerOgg, g_bareOgg));
    std::printf("%-36s %12.2f %8.3f\n", "bare FFmpeg loop, Ogg Vorbis", g_bareOgg, 1.0);
    std::printf("\n%-36s %12s %8s\n", "main thread, 24 playing voices", "us", "ratio");
    std::printf("%-36s %12.2f %8.3f\n", "AudioEngineImpl::update", g_updateMicros,
                ratio(g_updateMicros, g_bareQueryMicros));
    std::printf("%-36s %12.2f %8.3f\n", "bare source-state queries", g_bareQueryMicros, 1.0);
    return 0;
}
