#pragma once

// What a voice's owner (the script's sound object) offers the engine: it hears
// the voice's events and can be paused by the engine the way script pauses it.

#include <cstdint>

namespace ostrel {

class AudioVoice;

class AudioVoiceOwner {
public:
    // `code` is an AudioVoice::Event; the engine itself sends CanPlay, End, Error and
    // TimeUpdate. The owner may delete the voice from here.
    virtual void onVoiceEvent(AudioVoice& voice, std::int32_t code) = 0;
    // The owner's own pause: it tells script and pauses the voice without hold, which takes
    // the voice out of the engine's active set.
    virtual void pause() = 0;

protected:
    ~AudioVoiceOwner() = default;
};

} // namespace ostrel
