#pragma once

// A painter back end that draws nothing: it records every call of the table in
// order, with copies of the paths and vertex strips it was handed (the painter
// rewrites its scratch area at the next build), so tests read what a GL back end
// would have been given.

#include "runtime/graphics/painter/PainterBackend.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

struct RecordedPath {
    PainterPath path;
    std::vector<PainterVertex> fill;
    std::vector<PainterVertex> stroke;
    std::vector<PainterVertex> clip;
};

struct RecordedDraw {
    PaintStyle paint;
    BlendState blend;
    Scissor scissor;
    float fringe = 0;
    float strokeWidth = 0;
    std::array<float, 4> bounds {};
    std::vector<RecordedPath> paths;
};

struct RecordedTexture {
    int id = 0;
    int type = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    std::vector<std::uint8_t> data;
};

struct RecordedCommand {
    PaintStyle paint;
    BlendState blend;
    std::unique_ptr<PainterTextCommand> text;
    std::unique_ptr<ImageDrawCommand> image;
};

class RecordingPainterBackend {
public:
    // The table for a painter; edge antialiasing on unless asked otherwise.
    PainterBackend table(bool edgeAntialias = true);

    int createResult = 1;
    std::vector<std::string> calls; // every call by name, in order
    std::vector<RecordedTexture> textures;
    std::vector<int> deletedTextures;
    std::vector<RecordedDraw> fills;
    std::vector<RecordedDraw> strokes;
    std::vector<RecordedDraw> clips;
    std::vector<RecordedCommand> commands;
    std::array<float, 3> viewport {};
    int destroyed = 0;
    int nextTextureId = 0;

    std::size_t count(const std::string& call) const;
};

} // namespace ostrel::test
