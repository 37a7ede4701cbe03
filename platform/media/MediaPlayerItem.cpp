/*
 * Opens a media source, decodes its video forward on demand and hands out the picture due at a
 * given time as RGBA. The nested decoder owns the FFmpeg objects and holds two pictures, the one
 * shown and the one after it, since a picture stays up until its successor is due. Requests from a
 * player go through advanceTo, which reads packets until it has passed the wanted time, and
 * copyFrame converts the result. Probing happens during creation, but the status is set by a task
 * on the main loop, and copyFrame yields nothing before that. A decoding error is remembered for
 * the life of the item.
 */
#include "platform/media/MediaPlayerItem.h"

#include "platform/loop/RunLoop.h"
#include "platform/media/MediaSourceInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <utility>

namespace ostrel::platform {

const std::string MediaPlayerItem::DidPlayToEndTimeNotification = "OstrelPlayerItemDidPlayToEndTimeNotification";
const std::string MediaPlayerItem::FailedToPlayToEndTimeNotification =
    "OstrelPlayerItemFailedToPlayToEndTimeNotification";

namespace {

// Two pictures closer than this are at the same time.
constexpr double kTimeSlack = 1e-6;

} // namespace

// Must stay at a fixed source for its whole life: the input, codec and pictures all refer to the
// stream chosen in open. Times are in seconds from the start of that stream.
struct MediaPlayerItem::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    // The picture shown now, and the one decoded after it that is not due yet.
    AVFrame* current = nullptr;
    AVFrame* next = nullptr;
    bool hasCurrent = false;
    bool hasNext = false;
    double currentTime = 0;
    double nextTime = 0;
    int stream = -1;
    AVRational timeBase {1, 1};
    std::int64_t startTime = 0;
    bool demuxDone = false;

    // Also runs after an open that failed halfway, so any of these pointers may still be null;
    // each of the calls accepts that.
    ~Decoder()
    {
        sws_freeContext(sws);
        av_frame_free(&current);
        av_frame_free(&next);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        closeMediaInput(&format);
    }

    // Answers whether a stream can be decoded; the video stream, when there is one, is made
    // ready for pictures.
    bool open(const MediaSource& source, double& duration)
    {
        if (openMediaInput(source, &format) < 0)
            return false;
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        bool decodable = false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* parameters = format->streams[i]->codecpar;
            const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
            if (!decoder)
                continue;
            // Counts sound streams too, and video whose codec will not open, so a file can be
            // playable and yet have no pictures.
            decodable = true;
            // The first video stream that opens wins. A failed attempt leaves stream at -1, and a
            // later video stream gets its turn.
            if (stream < 0 && parameters->codec_type == AVMEDIA_TYPE_VIDEO && openVideo(static_cast<int>(i), decoder))
                stream = static_cast<int>(i);
        }
        // The container's duration is in AV_TIME_BASE units, so 2500000 means 2.5 seconds. Failing
        // that, the video stream's own duration is scaled by its time base; with neither, the
        // caller's value is left untouched.
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        else if (stream >= 0 && format->streams[stream]->duration != AV_NOPTS_VALUE)
            duration = static_cast<double>(format->streams[stream]->duration) * av_q2d(timeBase);
        return decodable;
    }

    bool openVideo(int index, const AVCodec* decoder)
    {
        AVStream* video = format->streams[index];
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, video->codecpar) < 0
            || avcodec_open2(codec, decoder, nullptr) < 0) {
            avcodec_free_context(&codec);
            return false;
        }
        packet = av_packet_alloc();
        current = av_frame_alloc();
        next = av_frame_alloc();
        timeBase = video->time_base;
        // Streams need not start at timestamp 0; this offset is taken off each picture's time and
        // added back when seeking.
        startTime = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
        return packet && current && next;
    }

    // 1: a picture in `into`; 0: the stream has ended; -1: it cannot be decoded.
    int decodeOne(AVFrame* into, double& time)
    {
        // Asks the decoder for a picture first and feeds it a packet only when it wants more,
        // since one packet may yield no picture or several.
        for (;;) {
            int result = avcodec_receive_frame(codec, into);
            if (result == 0) {
                std::int64_t pts = into->best_effort_timestamp;
                if (pts == AV_NOPTS_VALUE)
                    pts = into->pts;
                // With a time base of 1/90000 and a start of 9000, timestamp 99000 becomes (99000
                // - 9000) / 90000 = 1 second. A picture without a timestamp takes the time of the
                // one shown, so it is due at once.
                time = pts == AV_NOPTS_VALUE ? (hasCurrent ? currentTime : 0)
                                             : static_cast<double>(pts - startTime) * av_q2d(timeBase);
                return 1;
            }
            if (result == AVERROR_EOF)
                return 0;
            if (result != AVERROR(EAGAIN))
                return -1;
            result = av_read_frame(format, packet);
            if (result == AVERROR_EOF) {
                demuxDone = true;
                // Drains the pictures the decoder still holds.
                if (avcodec_send_packet(codec, nullptr) < 0)
                    return 0;
                continue;
            }
            if (result < 0)
                return -1;
            // Packets of sound and other streams are read past; each must be released before the
            // next read.
            if (packet->stream_index != stream) {
                av_packet_unref(packet);
                continue;
            }
            result = avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            if (result < 0 && result != AVERROR(EAGAIN))
                return -1;
        }
    }

    void seek(double seconds)
    {
        // Turns seconds into the stream's units: 2 seconds at 1/90000 with a start of 9000 gives
        // 189000. The backward flag asks for a key frame at or before that point, from which
        // advanceTo decodes forward again.
        auto target = startTime + static_cast<std::int64_t>(std::max(seconds, 0.0) / av_q2d(timeBase));
        if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format, stream, startTime, AVSEEK_FLAG_BACKWARD);
        // Drops pictures from the old position and lets a decoder that was drained at the end of
        // the stream take packets again.
        avcodec_flush_buffers(codec);
        demuxDone = false;
        hasCurrent = false;
        hasNext = false;
    }

    // Returns 1 with a picture to show, 0 with none and -1 on a decoding error. With pictures at
    // 0, 0.04 and 0.08, a request for 0.05 makes 0.04 current and keeps 0.08 waiting in next; a
    // later request for 0.03 seeks back.
    int advanceTo(double seconds)
    {
        if (hasCurrent && seconds < currentTime - kTimeSlack)
            seek(seconds);
        for (;;) {
            if (!hasNext) {
                int result = decodeOne(next, nextTime);
                if (result < 0)
                    return -1;
                // At the end of the stream the last picture stays current, so later times go on
                // showing it.
                if (result == 0)
                    break;
                hasNext = true;
            }
            // The first picture shows until the second is due, even before its own time.
            if (hasCurrent && nextTime > seconds + kTimeSlack)
                break;
            // Swapping hands the old picture's frame to the next decode, which releases its
            // contents before refilling it.
            std::swap(current, next);
            currentTime = nextTime;
            hasCurrent = true;
            hasNext = false;
        }
        return hasCurrent ? 1 : 0;
    }

    // Into `rgba`, resized to the picture; the buffer's storage is reused from call to call.
    bool convert(std::vector<std::uint8_t>& rgba)
    {
        int width = current->width;
        int height = current->height;
        if (width <= 0 || height <= 0)
            return false;
        // Reuses the scaler while size and pixel format stay the same and makes a new one when
        // they change in mid-stream.
        sws = sws_getCachedContext(sws, width, height, static_cast<AVPixelFormat>(current->format), width, height,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return false;
        // Four bytes a pixel with no row padding: 640 x 360 takes 921600 bytes in rows of 2560.
        // Widening before the multiplication keeps large sizes from overflowing int.
        rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        std::uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        return sws_scale(sws, current->data, current->linesize, 0, height, planes, strides) == height;
    }
};

// The source must not be null. The path is read through m_source, so that member has to stay
// declared before m_path.
MediaPlayerItem::MediaPlayerItem(std::shared_ptr<const MediaSource> source)
    : m_source(std::move(source))
    , m_path(m_source->name())
{
}

MediaPlayerItem::~MediaPlayerItem() = default;

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::create(const std::string& path)
{
    return create(MediaSource::file(path));
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::create(std::shared_ptr<const MediaSource> source)
{
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem(std::move(source)));
    auto decoder = std::make_unique<Decoder>();
    double duration = 0;
    bool playable = decoder->open(*item->m_source, duration);
    item->m_duration = duration;
    // Without a usable video stream the decoder is dropped on return, which closes the input; the
    // item may still become ready.
    if (playable && decoder->stream >= 0)
        item->m_decoder = std::move(decoder);
    // The phone loads an item in the background: its status changes after the caller has had
    // the chance to observe it.
    std::weak_ptr<MediaPlayerItem> weak = item;
    // The weak pointer lets an item be released before the task runs; the task then does nothing.
    dispatchMain([weak, playable] {
        if (std::shared_ptr<MediaPlayerItem> live = weak.lock())
            live->setStatus(playable ? Status::ReadyToPlay : Status::Failed);
    });
    return item;
}

bool MediaPlayerItem::hasVideo() const
{
    return m_decoder != nullptr;
}

void MediaPlayerItem::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    // An observer may release the last outside reference to the item while the loop is still
    // running.
    std::shared_ptr<MediaPlayerItem> keep = shared_from_this();
    // Observers may add or remove entries during the loop, so it walks a copy and checks the live
    // list before each call. One removed by an earlier observer is skipped, and one added now
    // waits for the next change.
    auto observers = m_observers;
    for (const auto& [token, observer] : observers) {
        bool stillObserving = std::any_of(m_observers.begin(), m_observers.end(),
                                          [token = token](const auto& entry) { return entry.first == token; });
        if (stillObserving)
            (*observer)(*this);
    }
}

MediaPlayerItem::Token MediaPlayerItem::addStatusObserver(StatusObserver observer)
{
    Token token = m_nextToken++;
    m_observers.emplace_back(token, std::make_shared<StatusObserver>(std::move(observer)));
    return token;
}

void MediaPlayerItem::removeStatusObserver(Token token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

bool MediaPlayerItem::advanceTo(double seconds)
{
    // An item without video has nothing to decode and counts as a success. After a failure the
    // decoder is not tried again.
    if (!m_decoder || m_decodeFailed)
        return !m_decodeFailed;
    if (m_decoder->advanceTo(seconds) < 0)
        m_decodeFailed = true;
    return !m_decodeFailed;
}

bool MediaPlayerItem::copyFrame(double seconds, VideoFrame& frame)
{
    // The order matters: advancing is what makes a picture current, and only then can it be
    // checked and converted.
    if (!m_decoder || m_status != Status::ReadyToPlay || !advanceTo(seconds) || !m_decoder->hasCurrent
        || !m_decoder->convert(frame.rgba))
        return false;
    frame.width = m_decoder->current->width;
    frame.height = m_decoder->current->height;
    // The picture's own time, not the one asked for: a request for 0.05 may answer 0.04.
    frame.time = m_decoder->currentTime;
    return true;
}

} // namespace ostrel::platform
