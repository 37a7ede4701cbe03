#pragma once

// When the script collector must run for what pages make natively. Canvases, their contexts,
// images, sounds and the other native objects behind script objects hold memory the collector
// cannot weigh: their script objects are a few words each, so the engine would let thousands
// of them, and all they hold, pile up before it collected on its own. Whatever makes such
// memory on behalf of script notes it here (noteMade: canvas and texture storage, decoded
// sounds, each native object given a script object); the frame loop asks due() and, after a
// collection, tells collected() how much survived.
//
// A collection is due once what was made since the last one reaches a share of what survived
// it, within a floor and a ceiling: the work of a collection grows with what it must keep, so
// making memory in proportion to that keeps the collector's share of a frame small, and a page
// that makes nothing is never collected for.

#include <cstdint>

namespace ostrel {

class CollectionPacer {
public:
    // Bytes made natively for script objects, counted when made (never given back here: what
    // is dropped again is what a collection finds). Any thread: images decode on workers.
    static void noteMade(std::uint64_t bytes);
    static std::uint64_t madeTotal();

    // `floor` and `ceiling` bound how much may be made between two collections.
    CollectionPacer(std::uint64_t floor, std::uint64_t ceiling);

    void setBounds(std::uint64_t floor, std::uint64_t ceiling);
    // True when `madeTotal` (a reading of madeTotal()) is at least the allowance past the
    // reading the last collection took.
    bool due(std::uint64_t madeTotal) const;
    // A collection ran: what was made by then is spent, and `survived` bytes (what the native
    // objects still alive hold) set the next allowance.
    void collected(std::uint64_t madeTotal, std::uint64_t survived);
    std::uint64_t allowance() const { return m_allowance; }

private:
    std::uint64_t m_floor;
    std::uint64_t m_ceiling;
    std::uint64_t m_survived = 0;
    std::uint64_t m_madeAtCollection = 0;
    std::uint64_t m_allowance = 0;
};

} // namespace ostrel
