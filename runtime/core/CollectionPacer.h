#pragma once

// When the script collector must run for what pages make natively. Canvases, their contexts,
// images, sounds and the other native objects behind script objects hold memory the collector
// cannot weigh: their script objects are a few words each. Whatever makes such memory on behalf
// of script notes it here: storage (canvas and texture storage, decoded sounds: large, and what
// fills the graphics budget) with noteMade, each native object given a script object with
// noteObjectMade. The frame loop tells the engine all of it, so that the engine's own
// collector, generational and concurrent, paces itself by what script objects really hold;
// and, since that collector finds dropped objects without finalizing them at once, it collects
// the young objects itself once enough storage was made (due(), then collected() with what
// survived).
//
// A young collection is due once the storage made since the last one reaches a share of what
// survived it, within a floor and a ceiling: a page that keeps what it makes needs fewer of
// them, and a page that makes no storage is never collected for here.

#include <cstdint>

namespace ostrel {

class CollectionPacer {
public:
    // Bytes of storage made for script objects, counted when made (never given back here: what
    // is dropped again is what a collection finds). Any thread: images decode on workers.
    static void noteMade(std::uint64_t bytes);
    // The bytes a native object given a script object holds itself.
    static void noteObjectMade(std::uint64_t bytes);
    // Storage made so far: what paces the young collections.
    static std::uint64_t madeTotal();
    // Storage and objects made so far: what the engine is told.
    static std::uint64_t heldTotal();

    // `floor` and `ceiling` bound how much may be made between two collections.
    CollectionPacer(std::uint64_t floor, std::uint64_t ceiling);

    void setBounds(std::uint64_t floor, std::uint64_t ceiling);
    // True when `madeTotal` (a reading of madeTotal()) is at least the allowance past the
    // reading the last collection took.
    bool due(std::uint64_t madeTotal) const;
    // A collection ran: what was made by then is spent, and `survived` bytes (the storage still
    // alive) set the next allowance.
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
