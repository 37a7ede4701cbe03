#pragma once

// Stands in for the phone's player item: one media file made ready for a
// player. The file is probed with libavformat when the item is made; the item
// becomes ready to play when one of its streams has a decoder, and fails
// otherwise. As on the phone, the status changes later, on the main loop, and
// observers of the status hear it then. Pictures are decoded by libavcodec and
// turned into RGBA by libswscale, only up to the time a player asks for.
// Main thread.

#include "platform/media/MediaSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

// One picture: RGBA, rows top first, no padding.
struct VideoFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Seconds from the item's start.
    double time = 0;
    std::vector<std::uint8_t> rgba;
};

class MediaPlayerItem : public std::enable_shared_from_this<MediaPlayerItem> {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    using StatusObserver = std::function<void(MediaPlayerItem& item)>;
    using Token = std::uint64_t;

    // Posted with the item as the object when a player reaches the item's end, and when it
    // cannot play the item to its end.
    static const std::string DidPlayToEndTimeNotification;
    static const std::string FailedToPlayToEndTimeNotification;

    // Never null; an unreadable path makes an item that fails.
    static std::shared_ptr<MediaPlayerItem> create(const std::string& path);
    // The item reads the source for as long as it lives.
    static std::shared_ptr<MediaPlayerItem> create(std::shared_ptr<const MediaSource> source);
    ~MediaPlayerItem();
    MediaPlayerItem(const MediaPlayerItem&) = delete;
    MediaPlayerItem& operator=(const MediaPlayerItem&) = delete;

    Status status() const { return m_status; }
    const std::string& path() const { return m_path; }
    // Seconds; 0 until the item is ready.
    double duration() const { return m_status == Status::ReadyToPlay ? m_duration : 0; }
    bool hasVideo() const;

    // Observers hear each change of the status; token 0 is never handed out.
    Token addStatusObserver(StatusObserver observer);
    void removeStatusObserver(Token token);

    // Decodes up to the picture shown at `seconds` (seeking back when the time lies before the
    // picture decoded last). False when the stream fails to decode: the item cannot play on.
    bool advanceTo(double seconds);
    // The picture shown at `seconds`, converted to RGBA into `frame` (its buffer is reused);
    // false when there is none.
    bool copyFrame(double seconds, VideoFrame& frame);
    // A decode error was met since the item was made.
    bool decodeFailed() const { return m_decodeFailed; }

private:
    struct Decoder;

    explicit MediaPlayerItem(std::shared_ptr<const MediaSource> source);
    void setStatus(Status status);

    std::shared_ptr<const MediaSource> m_source;
    std::string m_path;
    Status m_status = Status::Unknown;
    double m_duration = 0;
    bool m_decodeFailed = false;
    std::unique_ptr<Decoder> m_decoder;
    Token m_nextToken = 1;
    std::vector<std::pair<Token, std::shared_ptr<StatusObserver>>> m_observers;
};

} // namespace ostrel::platform
