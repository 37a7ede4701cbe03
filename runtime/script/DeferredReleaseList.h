#pragma once

// Native objects handed to script without an owner on the script side stay
// protected while script may still hold them only on its stack: until they
// have gone unused for more than four frames. Protection and release are
// batched per frame, so a value handed over costs script nothing.

#include <cstddef>
#include <cstdint>

namespace ostrel {

class BoundObject;

class DeferredReleaseList {
public:
    // Objects unused for more than this many frames are released.
    static constexpr std::uint32_t kKeptFrames = 4;

    // Protects and lists the object unless it is listed already.
    static void add(BoundObject* object);
    // Takes the object out (the last entry fills its place) and drops the
    // list's protection.
    static void remove(BoundObject* object);
    // Keeps, in order, the entries used within the last kKeptFrames ticks and
    // unprotects the others.
    static void age(std::uint32_t tick);
    // Unprotects every entry and empties the list.
    static void releaseAll();
    static std::size_t size();
    static BoundObject* at(std::size_t index);
};

// Counts the frames the player ran, presented or not; 0 at engine start.
std::uint32_t scriptTick();
void resetScriptTick(std::uint32_t tick = 0);
// Runs once after every frame the player ran: ages the list, then counts the frame.
void advanceScriptTick();
void releaseDeferredList();

} // namespace ostrel
