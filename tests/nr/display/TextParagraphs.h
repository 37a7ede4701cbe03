#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace ostrel::nr::test {

// A page's paragraphs: words, CJK sentences, punctuation that may not start a line, words
// longer than a line, and about every `breakEvery` words a line break of either kind (none
// for 0), the same for a given seed.
inline std::string textParagraphs(std::size_t bytes, std::uint32_t seed, std::uint32_t breakEvery)
{
    static const char* const words[] = {"the",
                                        "quick",
                                        "brown",
                                        "fox,",
                                        "jumps",
                                        "over.",
                                        "lazy",
                                        "dog!",
                                        "(hello)",
                                        "world?",
                                        "a",
                                        "12345",
                                        "supercalifragilisticexpialidocious",
                                        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x80\x82",
                                        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE2\x80\xA6"};
    std::string out;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (out.size() < bytes) {
        out += words[next() % std::size(words)];
        const std::uint32_t gap = next();
        if (breakEvery && gap % breakEvery == 0)
            out += (gap / breakEvery) % 2 ? "\n" : "\r\n";
        else
            out += gap % 7 ? " " : "  ";
    }
    return out;
}

} // namespace ostrel::nr::test
