/*
 * Draws pictures as RGBA, converts them to YUV 4:2:0, encodes them as MPEG-4 and muxes them into a
 * file. One Encoder object holds the libav state, so encodeClip can return an error text at any
 * step and leave the cleanup to its destructor. The order is fixed: open the codec, make the
 * stream, open the file, write the header, send the pictures, flush, write the trailer.
 */
#include "tests/support/VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <vector>

namespace ostrel::test {

namespace {

// Every pointer starts null and the libav free functions used below accept null, so destruction
// works after a failure at any stage of the setup.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    // Belongs to format and is freed with it.
    AVStream* stream = nullptr;
    bool ioOpen = false;

    ~Encoder()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        // The file handle hangs off format, so it is closed before format is freed.
        if (format && ioOpen)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Sends a picture (null flushes) and writes every packet the encoder hands back.
    bool send(AVFrame* picture)
    {
        if (avcodec_send_frame(codec, picture) < 0)
            return false;
        for (;;) {
            int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another picture and EOF that a flush is complete;
            // both end the loop as success.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // Each picture lasts one frame: the file's duration then covers the last one too.
            if (packet->duration == 0)
                packet->duration = 1;
            // The encoder counts in 1/fps, but the muxer may have picked another unit for the
            // stream. With 1/25 and 1/12800, timestamp 3 becomes 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

} // namespace

std::string encodeClip(const std::string& path, int width, int height, int fps, int frames, const PictureFill& fill)
{
    Encoder e;
    if (avformat_alloc_output_context2(&e.format, nullptr, nullptr, path.c_str()) < 0 || !e.format)
        return "no container for " + path;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder)
        return "no MPEG-4 encoder";
    e.codec = avcodec_alloc_context3(encoder);
    e.codec->width = width;
    e.codec->height = height;
    e.codec->time_base = {1, fps};
    e.codec->framerate = {fps, 1};
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->gop_size = 12;
    // Without B-frames, packets come out in the order the pictures went in.
    e.codec->max_b_frames = 0;
    // A fine fixed quantiser keeps flat colours close to what was drawn.
    e.codec->flags |= AV_CODEC_FLAG_QSCALE;
    e.codec->global_quality = FF_QP2LAMBDA * 2;
    // Such containers keep the codec headers in the file header, so the encoder must know before
    // it is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.codec, encoder, nullptr) < 0)
        return "cannot open the MPEG-4 encoder";
    e.stream = avformat_new_stream(e.format, nullptr);
    if (!e.stream || avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        return "cannot make the video stream";
    // Only a hint: avformat_write_header may replace it, which is why send rescales.
    e.stream->time_base = e.codec->time_base;
    if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + path;
    e.ioOpen = true;
    if (avformat_write_header(e.format, nullptr) < 0)
        return "cannot write the header";

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = width;
    e.frame->height = height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return "no picture buffer";
    e.sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                           nullptr, nullptr);
    if (!e.sws)
        return "no colour converter";
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < frames; ++i) {
        fill(i, width, height, rgba.data());
        // The encoder may still hold a reference to the last picture's buffer; this call then
        // gives the frame a buffer of its own before it is overwritten.
        if (av_frame_make_writable(e.frame) < 0)
            return "picture buffer busy";
        const std::uint8_t* planes[1] = {rgba.data()};
        int strides[1] = {width * 4};
        sws_scale(e.sws, planes, strides, 0, height, e.frame->data, e.frame->linesize);
        // Counted in units of 1/fps: at 25 fps, picture 50 is shown at 2 seconds.
        e.frame->pts = i;
        if (!e.send(e.frame))
            return "encoding failed";
    }
    // Packets the encoder still holds must be written before the trailer closes the file.
    if (!e.send(nullptr))
        return "flushing failed";
    if (av_write_trailer(e.format) < 0)
        return "cannot write the trailer";
    return {};
}

std::string encodeColourClip(const std::string& path, int width, int height, int fps, const std::vector<Rgb>& colours)
{
    return encodeClip(path, width, height, fps, static_cast<int>(colours.size()),
                      [&colours](int index, int w, int h, std::uint8_t* rgba) {
                          // An empty list gives zero frames, so this function is not called and
                          // the modulo never divides by zero.
                          const Rgb& colour = colours[static_cast<std::size_t>(index) % colours.size()];
                          for (std::size_t p = 0; p < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++p) {
                              rgba[p * 4] = colour[0];
                              rgba[p * 4 + 1] = colour[1];
                              rgba[p * 4 + 2] = colour[2];
                              rgba[p * 4 + 3] = 255;
                          }
                      });
}

const std::vector<Rgb>& tenColours()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Rgb> colours = {
        {220, 30, 30},  {30, 200, 30},   {30, 30, 220}, {230, 230, 40}, {40, 220, 220},
        {220, 40, 220}, {240, 240, 240}, {20, 20, 20},  {240, 140, 20}, {120, 60, 180},
    };
    return colours;
}

} // namespace ostrel::test
