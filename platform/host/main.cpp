// ostrel-player: embeds the runtime the way the application shell does.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ostrel-player %s\n", OSTREL_VERSION);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: ostrel-player [--version] [--frames N] [--screenshot out.png] URL\n");
    return 2;
}
