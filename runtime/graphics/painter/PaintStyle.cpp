#include "runtime/graphics/painter/PaintStyle.h"

namespace ostrel {

namespace {

struct CompositeFactors {
    std::int32_t source;
    std::int32_t destination;
};

// Rows by script index - 1, source-over first.
constexpr CompositeFactors compositeTable[] = {
    {BlendOne, BlendOneMinusSrcAlpha},              // source-over
    {BlendDstAlpha, BlendZero},                     // source-in
    {BlendOneMinusDstAlpha, BlendZero},             // source-out
    {BlendDstAlpha, BlendOneMinusSrcAlpha},         // source-atop
    {BlendOneMinusDstAlpha, BlendOne},              // destination-over
    {BlendZero, BlendSrcAlpha},                     // destination-in
    {BlendZero, BlendOneMinusSrcAlpha},             // destination-out
    {BlendOneMinusDstAlpha, BlendSrcAlpha},         // destination-atop
    {BlendOne, BlendOne},                           // lighter
    {BlendOne, BlendZero},                          // copy
    {BlendOneMinusDstAlpha, BlendOneMinusSrcAlpha}, // xor
};

} // namespace

BlendState BlendState::forCompositeOperation(std::int32_t index)
{
    CompositeFactors factors {BlendOne, BlendZero};
    if (index >= 1 && index <= std::int32_t(std::size(compositeTable)))
        factors = compositeTable[index - 1];
    return {factors.source, factors.destination, factors.source, factors.destination};
}

PaintStyle PaintStyle::solid(std::uint32_t packedRGBA)
{
    PaintStyle paint;
    for (int channel = 0; channel < 4; ++channel)
        paint.innerColor[channel] = float((packedRGBA >> (24 - 8 * channel)) & 0xFF) / 255.0f;
    paint.outerColor = paint.innerColor;
    return paint;
}

} // namespace ostrel
