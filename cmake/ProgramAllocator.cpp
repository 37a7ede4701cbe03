// Compiled into each program that allocates with mimalloc (ostrel_program_allocator).
//
// A game makes and drops native objects all the time, and the collector hands them back in
// bunches: a collection frees the hundreds of canvases, contexts and painter buffers a game let
// go since the last one. mimalloc gives freed memory back to the system 25 ms after it was
// freed by default, so the objects the next frames make fault the same pages in again: in a page
// dropping one small canvas a frame, page faults and the allocator setting up fresh pages were
// about two fifths of what the canvas cost. Kept a quarter of a second, the freed memory serves
// the next frames' objects; what a game no longer makes is still given back soon after.

#include <mimalloc.h>

namespace {

[[maybe_unused]] const bool kFreedMemoryKept = [] {
    mi_option_set(mi_option_decommit_delay, 250);
    return true;
}();

} // namespace
