#pragma once

// What a fill, stroke, text or image draw is painted with, as the painter hands
// it to its back end: the paint (solid colour or gradient texture), the blend
// factors of the composite operation, and the scissor.

#include "runtime/graphics/painter/PainterTransform.h"

#include <array>
#include <cstdint>
#include <span>

namespace ostrel {

// Blend factor bit values; the GL back end maps each to its GL enum.
enum PainterBlendFactor : std::int32_t {
    BlendZero = 1,
    BlendOne = 2,
    BlendSrcColor = 4,
    BlendOneMinusSrcColor = 8,
    BlendDstColor = 16,
    BlendOneMinusDstColor = 32,
    BlendSrcAlpha = 64,
    BlendOneMinusSrcAlpha = 128,
    BlendDstAlpha = 256,
    BlendOneMinusDstAlpha = 512,
    BlendSrcAlphaSaturate = 1024,
};

// The canvas composite operations by script index: the script layer's list of names runs in
// this order, from 1.
enum class CompositeOperation : std::int32_t {
    SourceOver = 1,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Lighter,
    Copy,
    Xor,
};

// How the painter draws under an operation, decided once here for the builder, the context and
// the in-memory painter alike.
enum class CompositeDrawing : std::int32_t {
    // Where the source leaves nothing (alpha 0) the destination is multiplied by a factor that
    // keeps it (source-over, destination-out, xor, ...): the draw goes onto the canvas as it is.
    Direct,
    // Copy: nothing of the canvas outside the shape stays; the painter clears the view (within
    // the clip) before it draws.
    ClearsView,
    // Source-in, source-out, destination-in, destination-atop clear what lies outside the shape
    // by the source's alpha over the whole view: the draw goes onto a transparent source layer,
    // which is then blended over the view with the operation.
    SourceLayer,
};

// One row of the composite table: the operation's name in script, the blend factors of source
// and destination (the same pair serves colour and alpha), and how it is drawn.
struct CompositeMode {
    CompositeOperation operation;
    const char* name;
    std::int32_t source;
    std::int32_t destination;
    CompositeDrawing drawing;
};

// Every operation, in script order.
std::span<const CompositeMode> compositeModes();
// The row of a script index; any index outside the table is copy.
const CompositeMode& compositeMode(std::int32_t index);

struct BlendState {
    std::int32_t srcRGB = BlendOne;
    std::int32_t dstRGB = BlendOneMinusSrcAlpha;
    std::int32_t srcAlpha = BlendOne;
    std::int32_t dstAlpha = BlendOneMinusSrcAlpha;

    // The canvas composite operation of a script index (compositeMode).
    static BlendState forCompositeOperation(std::int32_t index);
    static BlendState forCompositeOperation(CompositeOperation operation)
    {
        return forCompositeOperation(std::int32_t(operation));
    }
    // Source-over and copy, the two the in-memory painter draws.
    static constexpr BlendState sourceOver() { return {}; }
    static constexpr BlendState copy() { return {BlendOne, BlendZero, BlendOne, BlendZero}; }
    // How the operation with these factors is drawn (the composite table's row); factors of
    // no operation are drawn directly.
    CompositeDrawing drawing() const;
    // Where the source leaves nothing the destination stays as it is: false for the operations
    // that clear what lies outside the shape drawn (copy, source-in, source-out,
    // destination-in, destination-atop).
    bool keepsDestinationOutside() const { return drawing() == CompositeDrawing::Direct; }
    bool operator==(const BlendState&) const = default;
};

struct PaintStyle {
    PainterTransform transform {1, 0, 0, 1, 0, 0};
    std::array<float, 2> extent {0, 0};
    float radius = 0;
    float feather = 1;
    std::array<float, 4> innerColor {0, 0, 0, 1}; // red, green, blue, alpha in 0..1, not premultiplied
    std::array<float, 4> outerColor {0, 0, 0, 1};
    std::int32_t image = 0;        // back-end image id, 0 = none
    std::int32_t gradientType = 0; // 0 linear, 1 radial, when the image is a gradient texture
    // A radial gradient's two circles in paint space, where the start circle's centre is the
    // origin: the end circle's centre and both radii.
    std::array<float, 2> endCentre {0, 0};
    float startRadius = 0;
    float endRadius = 0;

    // Red in the top byte, alpha in the low one; each byte / 255.
    static PaintStyle solid(std::uint32_t packedRGBA);
    bool operator==(const PaintStyle&) const = default;
};

struct Scissor {
    PainterTransform transform {0, 0, 0, 0, 0, 0};
    std::array<float, 2> extent {-1, -1}; // negative: no scissor
    bool operator==(const Scissor&) const = default;
};

} // namespace ostrel
