/*
 * Turns script composite indices and packed colours into the blend factors and paints that draws
 * carry. One constant table serves both directions: compositeMode goes from index to row, and
 * BlendState::drawing goes from factors back to the row. A BlendState keeps no index, so the way
 * back relies on no two rows sharing a factor pair.
 */
#include "runtime/graphics/painter/PaintStyle.h"

#include <cstddef>
#include <iterator>

namespace ostrel {

namespace {

using enum CompositeDrawing;

// At source alpha 0 a destination factor of BlendZero or BlendSrcAlpha comes to 0 and wipes the
// canvas, so no such row is Direct.
constexpr CompositeMode compositeTable[] = {
    {CompositeOperation::SourceOver, "source-over", BlendOne, BlendOneMinusSrcAlpha, Direct},
    {CompositeOperation::SourceIn, "source-in", BlendDstAlpha, BlendZero, SourceLayer},
    {CompositeOperation::SourceOut, "source-out", BlendOneMinusDstAlpha, BlendZero, SourceLayer},
    {CompositeOperation::SourceAtop, "source-atop", BlendDstAlpha, BlendOneMinusSrcAlpha, Direct},
    {CompositeOperation::DestinationOver, "destination-over", BlendOneMinusDstAlpha, BlendOne, Direct},
    {CompositeOperation::DestinationIn, "destination-in", BlendZero, BlendSrcAlpha, SourceLayer},
    {CompositeOperation::DestinationOut, "destination-out", BlendZero, BlendOneMinusSrcAlpha, Direct},
    {CompositeOperation::DestinationAtop, "destination-atop", BlendOneMinusDstAlpha, BlendSrcAlpha, SourceLayer},
    {CompositeOperation::Lighter, "lighter", BlendOne, BlendOne, Direct},
    {CompositeOperation::Copy, "copy", BlendOne, BlendZero, ClearsView},
    {CompositeOperation::Xor, "xor", BlendOneMinusDstAlpha, BlendOneMinusSrcAlpha, Direct},
};

// Each row sits at its script index - 1.
constexpr bool tableInScriptOrder()
{
    for (std::size_t i = 0; i < std::size(compositeTable); ++i) {
        if (std::int32_t(compositeTable[i].operation) != std::int32_t(i) + 1)
            return false;
    }
    return true;
}
// compositeMode indexes without searching, so a misplaced row must stop the build.
static_assert(tableInScriptOrder());

} // namespace

std::span<const CompositeMode> compositeModes()
{
    return compositeTable;
}

const CompositeMode& compositeMode(std::int32_t index)
{
    // Index 1 reads row 0 and 11 the last; 0, negatives and 12 fall through to copy.
    if (index >= 1 && index <= std::int32_t(std::size(compositeTable)))
        return compositeTable[index - 1];
    return compositeTable[std::int32_t(CompositeOperation::Copy) - 1];
}

BlendState BlendState::forCompositeOperation(std::int32_t index)
{
    const CompositeMode& mode = compositeMode(index);
    return {mode.source, mode.destination, mode.source, mode.destination};
}

CompositeDrawing BlendState::drawing() const
{
    // All four factors must match, so a state whose alpha factors differ from its colour factors
    // ends up Direct.
    for (const CompositeMode& mode : compositeTable) {
        if (srcRGB == mode.source && dstRGB == mode.destination && srcAlpha == mode.source
            && dstAlpha == mode.destination)
            return mode.drawing;
    }
    return CompositeDrawing::Direct;
}

PaintStyle PaintStyle::solid(std::uint32_t packedRGBA)
{
    PaintStyle paint;
    // The shifts run 24, 16, 8, 0: 0xFF800040 gives 1, 0.502, 0 and 0.251, with colour not
    // multiplied by alpha.
    for (int channel = 0; channel < 4; ++channel)
        paint.innerColor[channel] = float((packedRGBA >> (24 - 8 * channel)) & 0xFF) / 255.0f;
    paint.outerColor = paint.innerColor;
    return paint;
}

} // namespace ostrel
