/* Draws the loading screen's pictures into the bundle's Resources.bundle folder:
 * bg.jpg, a night-blue portrait gradient that pales towards the bottom, and snow.png,
 * a soft white flake on transparency. Run by hand when they change; the files it
 * writes are committed. Stands on Debian's libstb (stb_image_write):
 *
 *   cc -O2 -o /tmp/make-loading-images make-loading-images.c $(pkg-config --cflags --libs stb) -lm
 *   /tmp/make-loading-images ../bundle/Resources.bundle
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stb_image_write.h>

static unsigned char mix(double a, double b, double t)
{
    return (unsigned char)lround(a + (b - a) * t);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-loading-images OUTPUT_DIR\n");
        return 2;
    }
    char path[4096];

    enum { W = 750, H = 1334 };
    unsigned char* bg = malloc((size_t)W * H * 3);
    const double top[3] = {11, 26, 58}, middle[3] = {58, 110, 165}, bottom[3] = {223, 233, 245};
    for (int y = 0; y < H; ++y) {
        double t = (double)y / (H - 1);
        const double* from = t < 0.8 ? top : middle;
        const double* to = t < 0.8 ? middle : bottom;
        double u = t < 0.8 ? t / 0.8 : (t - 0.8) / 0.2;
        for (int x = 0; x < W; ++x) {
            unsigned char* p = bg + ((size_t)y * W + x) * 3;
            for (int c = 0; c < 3; ++c)
                p[c] = mix(from[c], to[c], u);
        }
    }
    snprintf(path, sizeof path, "%s/bg.jpg", argv[1]);
    if (!stbi_write_jpg(path, W, H, 3, bg, 85))
        return 1;
    free(bg);

    enum { S = 64 };
    unsigned char flake[S * S * 4];
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            double dx = x + 0.5 - S / 2.0, dy = y + 0.5 - S / 2.0;
            double d = sqrt(dx * dx + dy * dy) / (S / 2.0);
            double a = d >= 1 ? 0 : pow(1 - d, 1.5);
            unsigned char* p = flake + (y * S + x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = (unsigned char)lround(a * 255);
        }
    }
    snprintf(path, sizeof path, "%s/snow.png", argv[1]);
    return stbi_write_png(path, S, S, 4, flake, S * 4) ? 0 : 1;
}
