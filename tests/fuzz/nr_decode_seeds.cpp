// Writes the decoder tests' command streams as the fuzz target's seed corpus.
// Usage: nr_decode_seeds DIR

#include "tests/nr/decode/DisplayCommandSeeds.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    int index = 0;
    for (const auto& seed : ostrel::nr::test::displayCommandSeeds()) {
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size()) {
            std::perror(path.c_str());
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}
