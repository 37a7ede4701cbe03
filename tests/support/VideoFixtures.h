#pragma once

// Video files made at test time with libavcodec's MPEG-4 encoder, so no clip
// has to live in the tree. Also used by the video benchmark, so nothing here
// depends on the test framework.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrel::test {

using Rgb = std::array<std::uint8_t, 3>;
// Fills one picture: RGBA, width x height, rows top first.
using PictureFill = std::function<void(int index, int width, int height, std::uint8_t* rgba)>;

// Writes `frames` pictures at `fps` into an MPEG-4 file (container from the extension, e.g.
// ".mp4"). Answers "" when written, otherwise why not.
std::string encodeClip(const std::string& path, int width, int height, int fps, int frames, const PictureFill& fill);
// Picture i is one colour, colours[i % colours.size()].
std::string encodeColourClip(const std::string& path, int width, int height, int fps, const std::vector<Rgb>& colours);

// Ten clearly different colours, for clips whose pictures a test tells apart.
const std::vector<Rgb>& tenColours();

} // namespace ostrel::test
