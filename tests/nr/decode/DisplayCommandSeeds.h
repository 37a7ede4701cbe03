/*
 * Builds three byte streams by chaining a writer's calls, one scope per stream so that no bytes
 * carry over from one to the next. A command is its id followed by its operands, with nothing to
 * mark where it ends, so a missing or extra operand shifts the meaning of what follows.
 */
#pragma once

// Command streams that touch every row of the display command decoder,
// shared by the decoder's mutation test and the fuzz target's seed corpus.
// Node ids 1-6 are the ones DecodeScene makes.

#include "tests/nr/decode/CommandWriter.h"

#include <vector>

namespace ostrel::nr::test {

// Inline because several sources include this header. The streams are returned by value, so a
// caller can mutate its own set.
inline std::vector<std::vector<std::uint8_t>> displayCommandSeeds()
{
    std::vector<std::vector<std::uint8_t>> seeds;
    {
        CommandWriter w;
        w.i(3).i(1).i(2).i(-1);
        w.i(3).i(1).i(3).i(0);
        w.i(5).i(1).i(1);
        w.i(101).i(2).f(10).i(102).i(2).f(20).i(103).i(3).f(45).i(104).i(3).f(2).i(105).i(3).f(0.5f);
        w.i(106).i(2).f(30).i(107).i(2).f(-30).i(108).i(2).f(0.5f);
        w.i(125).i(3).f(1).f(0).f(0).f(1).f(5).f(6);
        w.i(4).i(1).i(0).i(1).i(2).i(1).i(2);
        w.i(131).i(2).i(3).i(131).i(2).i(-1);
        w.i(179).i(2).i(0xFF0000).i(180).i(2).i(1).i(118).i(3).i(0);
        seeds.push_back(w.bytes());
    }
    {
        CommandWriter w;
        w.i(166).i(1).i(0).i(7).i(166).i(1).i(3).i(1).i(166).i(1).i(-1);
        w.i(167).i(2);
        for (int k = 0; k < 10; ++k)
            w.f(static_cast<float>(k + 1));
        w.i(0);
        w.i(168).i(2).i(1).i(124).i(2).f(1).f(1).f(2).f(2).i(150).i(2).i(1);
        // The integer before the floats is their count, here 6, and has to match the number
        // written after it.
        w.i(144).i(4).i(6).f(0).f(0).f(10).f(0).f(0).f(10);
        w.i(146).i(4).i(3).f(0).f(1).f(2);
        w.i(145).i(4).i(6).f(0).f(0).f(1).f(0).f(0).f(1);
        w.i(169).i(4).i(1);
        w.i(171).i(5).i(1).i(1);
        for (int k = 0; k < 10; ++k)
            w.f(static_cast<float>(k));
        w.i(172).i(1);
        seeds.push_back(w.bytes());
    }
    {
        CommandWriter w;
        w.i(174).i(1).i(4).s("void main(){}").s("abcd").s("amount tint ");
        w.i(175).i(1).i(3);
        w.d({1, 0.5, 1});
        w.i(173).i(1).i(0).i(1);
        w.d({0.25});
        w.i(136).i(1).f(1).f(2).f(3).f(4);
        w.i(134).i(2).i(2).i(1).i(99);
        // The 2 is the number of colour stops: six floats come first, then two pairs of a position
        // and a colour.
        w.i(153).i(6).i(0).i(2).f(1).f(0).f(0).f(1).f(0).f(0).f(0).i(0xFF0000FF).f(1).i(0x00FF00FF);
        w.i(151).i(6).i(1).i(10).s("hi");
        w.i(901).i(6).i(1).f(1).i(903).i(6).i(1).i(140).i(3).i(142).i(1);
        seeds.push_back(w.bytes());
    }
    return seeds;
}

} // namespace ostrel::nr::test
