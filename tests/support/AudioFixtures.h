#pragma once

// Sound files made at test time: a sine tone written as PCM WAV by hand, or
// encoded with libavcodec's encoders (MP3 by LAME, AAC in M4A or ADTS, Ogg
// Vorbis) so no sample file has to live in the tree. Also used by the audio
// benchmark, so nothing here depends on the test framework.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

// A 440 Hz sine at half scale, interleaved, the same on every channel.
std::vector<std::int16_t> sinePcm(int sampleRate, int channels, std::int64_t frames);

// A canonical 44-byte-header PCM WAV; false when the file cannot be written.
bool writeWav(const std::string& path, int sampleRate, int channels, const std::vector<std::int16_t>& pcm);
bool writeSineWav(const std::string& path, int sampleRate, int channels, std::int64_t frames);

enum class EncodedKind { Mp3, M4a, Adts, OggVorbis };

struct EncodedAudio {
    // Empty when the file was written; otherwise why not (e.g. a missing encoder).
    std::string error;
    // Frames the decoder of this format produces per packet, the tolerance of a frame count.
    int frameSize = 0;
};

// Encodes `frames` frames of sinePcm into `path`.
EncodedAudio encodeSine(const std::string& path, EncodedKind kind, int sampleRate, int channels, std::int64_t frames);

} // namespace ostrel::test
