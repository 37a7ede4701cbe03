#include "platform/media/AudioFile.h"

#include "platform/media/MediaSourceInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace ostrel::platform {

struct AudioFile::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    AVRational timeBase {1, 1};
    int sampleRate = 0;
    // Sample position of the file's first decoded frame in stream time: decoders that drop an
    // encoder delay report frames after it, so frame 0 is where this points.
    std::int64_t origin = 0;
    std::int64_t length = 0;

    AudioStreamFormat fileFormat;
    AudioStreamFormat client;
    bool clientSet = false;
    // The input the converter was made for; a stream may change layout midway.
    int swrInputFormat = -1;
    AVChannelLayout swrInputLayout {};

    // Converted samples not yet handed out: [pendingOffset, pendingSize) of a buffer that only
    // grows, so a decoded frame is not cleared before it is written.
    std::vector<std::int16_t> pending;
    std::size_t pendingSize = 0;
    std::size_t pendingOffset = 0;
    // After a seek: the frame the next read must start at, until the decoder reaches it.
    std::int64_t seekTarget = -1;
    bool demuxDone = false;
    bool decoderDone = false;

    ~State()
    {
        av_channel_layout_uninit(&swrInputLayout);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        closeMediaInput(&format);
    }

    long prepareConverter()
    {
        if (swr && swrInputFormat == frame->format && !av_channel_layout_compare(&swrInputLayout, &frame->ch_layout))
            return kNoError;
        swr_free(&swr);
        av_channel_layout_uninit(&swrInputLayout);
        AVChannelLayout input {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&input,
                                      frame->ch_layout.nb_channels ? frame->ch_layout.nb_channels
                                                                   : static_cast<int>(fileFormat.channels));
        else
            av_channel_layout_copy(&input, &frame->ch_layout);
        AVChannelLayout output {};
        av_channel_layout_default(&output, static_cast<int>(client.channels));
        int result = swr_alloc_set_opts2(&swr, &output, AV_SAMPLE_FMT_S16, sampleRate, &input,
                                         static_cast<AVSampleFormat>(frame->format), sampleRate, 0, nullptr);
        av_channel_layout_uninit(&output);
        if (result >= 0)
            result = swr_init(swr);
        if (result < 0) {
            av_channel_layout_uninit(&input);
            swr_free(&swr);
            return result;
        }
        swrInputFormat = frame->format;
        swrInputLayout = input;
        return kNoError;
    }

    // Appends the decoded frame to `pending`, less what a pending seek has to skip.
    long convertFrame()
    {
        std::int64_t skip = 0;
        if (seekTarget >= 0) {
            std::int64_t pts = frame->best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE) {
                std::int64_t start = av_rescale_q(pts, timeBase, AVRational {1, sampleRate}) - origin;
                skip = seekTarget - start;
            }
            if (skip >= frame->nb_samples)
                return kNoError;
            seekTarget = -1;
            skip = std::max<std::int64_t>(skip, 0);
        }
        if (long status = prepareConverter(); status != kNoError)
            return status;
        int room = swr_get_out_samples(swr, frame->nb_samples);
        if (room <= 0)
            return kNoError;
        std::size_t channels = client.channels;
        std::size_t before = pendingSize;
        if (pending.size() < before + static_cast<std::size_t>(room) * channels)
            pending.resize(before + static_cast<std::size_t>(room) * channels);
        auto* out = reinterpret_cast<std::uint8_t*>(pending.data() + before);
        int converted = swr_convert(swr, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
        if (converted < 0)
            return converted;
        std::size_t kept = static_cast<std::size_t>(converted) * channels;
        std::size_t drop = std::min<std::size_t>(static_cast<std::size_t>(skip), static_cast<std::size_t>(converted));
        if (drop) {
            std::copy(pending.begin() + static_cast<std::ptrdiff_t>(before + drop * channels),
                      pending.begin() + static_cast<std::ptrdiff_t>(before + kept),
                      pending.begin() + static_cast<std::ptrdiff_t>(before));
            kept -= drop * channels;
        }
        pendingSize = before + kept;
        return kNoError;
    }

    // Decodes until some samples are pending or the stream has ended. A packet the decoder
    // refuses (a damaged frame) is skipped, as players do; a read error ends the file.
    long decodeMore()
    {
        while (!decoderDone) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                long status = convertFrame();
                av_frame_unref(frame);
                if (status != kNoError)
                    return status;
                if (pendingOffset < pendingSize)
                    return kNoError;
                continue;
            }
            if (result == AVERROR_EOF) {
                decoderDone = true;
                break;
            }
            if (result != AVERROR(EAGAIN))
                return result;
            if (demuxDone) {
                // Drained without an end mark: nothing more will come.
                decoderDone = true;
                break;
            }
            result = av_read_frame(format, packet);
            if (result < 0) {
                demuxDone = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        return kNoError;
    }

    // Frames of a stream whose container gives no reliable length (raw ADTS has only an estimate
    // from the bit rate): the packets' own durations, summed without decoding.
    std::int64_t countFrames()
    {
        std::int64_t total = 0;
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex && packet->duration > 0)
                total += packet->duration;
            av_packet_unref(packet);
        }
        avformat_seek_file(format, streamIndex, INT64_MIN, 0, 0, 0);
        // A container that cannot seek back is opened no further; read will simply see the end.
        return av_rescale_q(total, timeBase, AVRational {1, sampleRate});
    }
};

AudioFile::AudioFile(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AudioFile::~AudioFile() = default;

long AudioFile::open(const std::string& path, std::unique_ptr<AudioFile>& file)
{
    return open(*MediaSource::file(path), file);
}

long AudioFile::open(const MediaSource& source, std::unique_ptr<AudioFile>& file)
{
    file.reset();
    auto state = std::make_unique<State>();
    int result = openMediaInput(source, &state->format);
    if (result < 0)
        return result;
    result = avformat_find_stream_info(state->format, nullptr);
    if (result < 0)
        return result;
    const AVCodec* decoder = nullptr;
    result = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (result < 0)
        return result;
    state->streamIndex = result;
    AVStream* stream = state->format->streams[result];
    // Only the chosen stream's packets are wanted.
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        if (static_cast<int>(i) != state->streamIndex)
            state->format->streams[i]->discard = AVDISCARD_ALL;
    }
    state->codec = avcodec_alloc_context3(decoder);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame)
        return AVERROR(ENOMEM);
    result = avcodec_parameters_to_context(state->codec, stream->codecpar);
    if (result < 0)
        return result;
    // Lets the decoder shift timestamps past a dropped encoder delay, which seek relies on.
    state->codec->pkt_timebase = stream->time_base;
    result = avcodec_open2(state->codec, decoder, nullptr);
    if (result < 0)
        return result;

    state->timeBase = stream->time_base;
    state->sampleRate = stream->codecpar->sample_rate;
    state->fileFormat.sampleRate = state->sampleRate;
    state->fileFormat.channels = static_cast<std::uint32_t>(std::max(stream->codecpar->ch_layout.nb_channels, 0));
    if (state->sampleRate <= 0)
        return AVERROR_INVALIDDATA;
    AVRational perFrame {1, state->sampleRate};
    if (stream->start_time != AV_NOPTS_VALUE)
        state->origin = av_rescale_q(stream->start_time, state->timeBase, perFrame);

    bool estimated = state->format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (!estimated && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        state->length = av_rescale_q(stream->duration, state->timeBase, perFrame);
    else if (!estimated && state->format->duration != AV_NOPTS_VALUE && state->format->duration > 0)
        state->length = av_rescale_q(state->format->duration, AV_TIME_BASE_Q, perFrame);
    else
        state->length = state->countFrames();
    // The MP3 demuxer's length counts the encoder delay that the decoder drops at the start.
    if (std::strcmp(state->format->iformat->name, "mp3") == 0 && state->origin > 0)
        state->length = std::max<std::int64_t>(state->length - state->origin, 0);

    file.reset(new AudioFile(std::move(state)));
    return kNoError;
}

long AudioFile::fileDataFormat(AudioStreamFormat& format) const
{
    format = m_state->fileFormat;
    return kNoError;
}

long AudioFile::setClientFormat(const AudioStreamFormat& format)
{
    // No rate conversion: the reader hands out frames at the file's rate, as its callers ask.
    if (format.channels < 1 || format.channels > 2 || format.sampleRate != m_state->fileFormat.sampleRate)
        return AVERROR(EINVAL);
    m_state->client = format;
    m_state->clientSet = true;
    swr_free(&m_state->swr);
    m_state->swrInputFormat = -1;
    return kNoError;
}

long AudioFile::lengthInFrames(std::int64_t& frames) const
{
    frames = m_state->length;
    return kNoError;
}

long AudioFile::read(std::uint32_t& frames, std::int16_t* data)
{
    State& s = *m_state;
    std::uint32_t wanted = frames;
    frames = 0;
    if (!s.clientSet)
        return AVERROR(EINVAL);
    std::size_t channels = s.client.channels;
    while (frames < wanted) {
        if (s.pendingOffset < s.pendingSize) {
            std::size_t available = (s.pendingSize - s.pendingOffset) / channels;
            std::size_t take = std::min<std::size_t>(available, wanted - frames);
            std::memcpy(data + static_cast<std::size_t>(frames) * channels, s.pending.data() + s.pendingOffset,
                        take * channels * sizeof(std::int16_t));
            s.pendingOffset += take * channels;
            frames += static_cast<std::uint32_t>(take);
            continue;
        }
        s.pendingSize = 0;
        s.pendingOffset = 0;
        if (s.decoderDone)
            break;
        if (long status = s.decodeMore(); status != kNoError)
            return frames ? kNoError : status;
    }
    return kNoError;
}

long AudioFile::seek(std::int64_t frame)
{
    State& s = *m_state;
    if (frame < 0)
        return AVERROR(EINVAL);
    std::int64_t target = av_rescale_q(frame + s.origin, AVRational {1, s.sampleRate}, s.timeBase);
    // A key point at or before the target; the decoder then skips up to the exact frame.
    int result = avformat_seek_file(s.format, s.streamIndex, INT64_MIN, target, target, 0);
    if (result < 0)
        result = av_seek_frame(s.format, s.streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        return result;
    avcodec_flush_buffers(s.codec);
    s.pendingSize = 0;
    s.pendingOffset = 0;
    s.demuxDone = false;
    s.decoderDone = false;
    s.seekTarget = frame;
    return kNoError;
}

} // namespace ostrel::platform
