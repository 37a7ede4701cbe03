/*
 * Makes sine tones and writes them as sound files, either as WAV byte by byte or through FFmpeg's
 * encoders and muxers. For the encoded kinds, interleaved 16-bit samples are converted to the
 * encoder's own sample format, sent in frames, and the finished packets are drained into the
 * muxer. The order is fixed: codec opened, header written, frames sent, encoder flushed, trailer
 * written. Errors come back as text in the result, and the Encoder struct releases whatever was
 * set up by then.
 */
#include "tests/support/AudioFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdio>
#include <memory>

namespace ostrel::test {

// A frame is one sample for every channel, so the result holds frames * channels values; in
// stereo, frame 3 fills indices 6 and 7.
std::vector<std::int16_t> sinePcm(int sampleRate, int channels, std::int64_t frames)
{
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames * channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        // The peak of 16384 is half of the 16-bit range, so the cast below cannot overflow.
        double value = 16384.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / sampleRate);
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<std::int16_t>(value);
    }
    return pcm;
}

namespace {

// WAV numbers are little-endian, so the bytes are split by hand, lowest first, whatever the host
// uses: 44100 (0xAC44) is written as 44 AC 00 00.
void put32(std::FILE* file, std::uint32_t value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}

void put16(std::FILE* file, std::uint16_t value)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}

// Owns the FFmpeg objects of one encoding, so encodeSine can return at any step. Everything starts
// as null, which the free functions accept. The stream belongs to the format context and is not
// freed on its own.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;

    ~Encoder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        swr_free(&swr);
        avcodec_free_context(&codec);
        if (format) {
            // Freeing the context does not close its file, so the file is closed first.
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Moves finished packets from the encoder to the file. EAGAIN means the encoder wants more
    // input and EOF that it is flushed; both end the loop as success.
    bool drain()
    {
        while (true) {
            int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // Packet times count in the codec's time base, but writing the header may have given
            // the stream another one. With 1/44100 and 1/1000, for example, 44100 becomes 1000.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

std::string errorText(const char* step, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(step) + ": " + text;
}

} // namespace

// Expects interleaved samples. The sizes in the header have 32 bits, so the data must stay below 4
// GiB.
bool writeWav(const std::string& path, int sampleRate, int channels, const std::vector<std::int16_t>& pcm)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    // The size that follows "RIFF" leaves out the first 8 bytes: 44 - 8 = 36 header bytes plus the
    // data.
    put32(file, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(file, 16);
    put16(file, 1);
    put16(file, static_cast<std::uint16_t>(channels));
    put32(file, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400 and
    // 4.
    put32(file, static_cast<std::uint32_t>(sampleRate * channels * 2));
    put16(file, static_cast<std::uint16_t>(channels * 2));
    put16(file, 16);
    std::fwrite("data", 1, 4, file);
    put32(file, bytes);
    for (std::int16_t sample : pcm)
        put16(file, static_cast<std::uint16_t>(sample));
    // Closing flushes what is still buffered, so an error at that point also counts as a failed
    // write.
    return std::fclose(file) == 0;
}

bool writeSineWav(const std::string& path, int sampleRate, int channels, std::int64_t frames)
{
    return writeWav(path, sampleRate, channels, sinePcm(sampleRate, channels, frames));
}

EncodedAudio encodeSine(const std::string& path, EncodedKind kind, int sampleRate, int channels, std::int64_t frames)
{
    // The MP3 names are the starting values, which is why that case has nothing to set.
    const char* muxer = "mp3";
    const char* encoderName = "libmp3lame";
    switch (kind) {
    case EncodedKind::Mp3:
        break;
    case EncodedKind::M4a:
        muxer = "ipod";
        encoderName = "aac";
        break;
    case EncodedKind::Adts:
        muxer = "adts";
        encoderName = "aac";
        break;
    case EncodedKind::OggVorbis:
        muxer = "ogg";
        encoderName = "libvorbis";
        break;
    }
    EncodedAudio out;
    // LAME and Vorbis are optional parts of an FFmpeg build, so a missing encoder is reported by
    // name before any file is created.
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        out.error = std::string("no encoder ") + encoderName;
        return out;
    }
    Encoder e;
    int result = avformat_alloc_output_context2(&e.format, nullptr, muxer, path.c_str());
    if (result < 0 || !e.format)
        return {errorText("muxer", result), 0};
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(encoder);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.stream || !e.codec || !e.frame || !e.packet)
        return {"out of memory", 0};
    e.codec->sample_rate = sampleRate;
    av_channel_layout_default(&e.codec->ch_layout, channels);
    // Encoders differ in the sample layout they take, so the first format they list is used and
    // the resampler below adapts to it.
    e.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    e.codec->bit_rate = 128000;
    // One tick is one frame, so a position in the tone can serve directly as a timestamp.
    e.codec->time_base = AVRational {1, sampleRate};
    // Some containers, M4A among them, keep the codec setup in the file header. The encoder has to
    // know this before it is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(e.codec, encoder, nullptr);
    if (result < 0)
        return {errorText("encoder", result), 0};
    // Copied after opening, because the encoder fills in its setup data there and the muxer needs
    // it for the header.
    result = avcodec_parameters_from_context(e.stream->codecpar, e.codec);
    if (result < 0)
        return {errorText("parameters", result), 0};
    e.stream->time_base = e.codec->time_base;
    result = avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        return {errorText("open", result), 0};
    result = avformat_write_header(e.format, nullptr);
    if (result < 0)
        return {errorText("header", result), 0};

    AVChannelLayout layout {};
    av_channel_layout_default(&layout, channels);
    // Rate and channels are equal on both sides, so only the sample format changes and count
    // frames in give count frames out.
    result = swr_alloc_set_opts2(&e.swr, &layout, e.codec->sample_fmt, sampleRate, &layout, AV_SAMPLE_FMT_S16,
                                 sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (result < 0 || swr_init(e.swr) < 0)
        return {"resampler", 0};

    // A frame size of 0 means that the encoder takes any length.
    int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    // Vorbis encodes in small steps but decodes in packets of up to half a long block.
    out.frameSize = kind == EncodedKind::OggVorbis ? 1024 : frameSize;
    std::vector<std::int16_t> pcm = sinePcm(sampleRate, channels, frames);
    for (std::int64_t at = 0; at < frames; at += frameSize) {
        // The last frame may be shorter: 2500 frames at 1024 go out as 1024, 1024 and 452.
        int count = static_cast<int>(std::min<std::int64_t>(frameSize, frames - at));
        // The encoder may still hold the previous buffer, so the frame lets go of it and gets a
        // new one. Length, format and layout must be set before the buffer is allocated, since
        // they decide its size.
        av_frame_unref(e.frame);
        e.frame->nb_samples = count;
        e.frame->format = e.codec->sample_fmt;
        av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
        e.frame->sample_rate = sampleRate;
        if (av_frame_get_buffer(e.frame, 0) < 0)
            return {"frame buffer", 0};
        // at counts frames while pcm counts samples, hence the factor.
        const auto* input = reinterpret_cast<const std::uint8_t*>(pcm.data() + at * channels);
        if (swr_convert(e.swr, e.frame->data, count, &input, count) < 0)
            return {"convert", 0};
        e.frame->pts = at;
        result = avcodec_send_frame(e.codec, e.frame);
        if (result < 0)
            return {errorText("encode", result), 0};
        if (!e.drain())
            return {"write", 0};
    }
    // A null frame tells the encoder that the input is over. Without it, the samples it still
    // holds back would be missing from the file.
    avcodec_send_frame(e.codec, nullptr);
    if (!e.drain())
        return {"write", 0};
    result = av_write_trailer(e.format);
    if (result < 0)
        return {errorText("trailer", result), 0};
    return out;
}

} // namespace ostrel::test
