#pragma once

// Stands in for the extended-audio-file reader: opens a sound file (WAV, MP3,
// AAC in M4A or ADTS, Ogg Vorbis), tells its data format and its length in
// frames, and reads it as 16-bit interleaved PCM from any frame on. Sits on
// libavformat, libavcodec and libswresample. Every call answers a status:
// kNoError, or a negative FFmpeg error code. One object is used by one thread
// at a time.

#include "platform/media/MediaSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel::platform {

// A PCM layout: the file's own (channels and rate of the stream) or the one a
// reader hands out (always signed 16-bit, interleaved, packed).
struct AudioStreamFormat {
    double sampleRate = 0;
    std::uint32_t channels = 0;

    std::uint32_t bytesPerFrame() const { return 2 * channels; }
};

class AudioFile {
public:
    static constexpr long kNoError = 0;

    // Opens and reads the headers; on failure `file` stays null.
    static long open(const std::string& path, std::unique_ptr<AudioFile>& file);
    static long open(const MediaSource& source, std::unique_ptr<AudioFile>& file);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    long fileDataFormat(AudioStreamFormat& format) const;
    // The layout read hands out: one or two channels at the file's own rate. Until it is set,
    // read fails.
    long setClientFormat(const AudioStreamFormat& format);
    // Frames the file declares; a damaged file may yield fewer.
    long lengthInFrames(std::int64_t& frames) const;
    // Reads up to `frames` frames into `data` (room for frames x channels samples) and sets
    // `frames` to the number read; 0 at the end of the file.
    long read(std::uint32_t& frames, std::int16_t* data);
    // The next read starts at this frame (counted from 0 at the file's first decoded frame).
    long seek(std::int64_t frame);

private:
    struct State;
    explicit AudioFile(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace ostrel::platform
