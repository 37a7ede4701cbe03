#pragma once

// The display command buffer's one list of commands. Each row is
//   X(id, name, shape, handler)
// id: the command's first word; name: the writer's name for it (native-display.js keeps
// the same names, and a test holds the two lists together); shape: how long the command
// is, in words with its id; handler: the decoder's function that applies it. The decoder's
// length checks and its dispatch table are made from this list alone.

#include <cstdint>
#include <span>

namespace ostrel::nr::display_commands {

enum class Length : std::uint8_t {
    // `words` words.
    Fixed,
    // words + perItem * n, n being the count at word countAt.
    Counted,
    // words, one pad word when word `words` is odd, then n doubles, n at word countAt.
    Doubles,
    // words, then countAt NUL-ended strings, each padded to a whole word.
    Strings,
    // 3 words when word 2 is -1, else 4 (setSourceToNativeBitmapData).
    SourceKind,
};

struct Shape {
    Length length;
    std::uint8_t words;
    std::uint8_t countAt = 0;
    std::uint8_t perItem = 0;
};

constexpr Shape fixed(std::uint8_t words)
{
    return {Length::Fixed, words};
}
constexpr Shape counted(std::uint8_t words, std::uint8_t countAt, std::uint8_t perItem)
{
    return {Length::Counted, words, countAt, perItem};
}
constexpr Shape doubles(std::uint8_t words, std::uint8_t countAt)
{
    return {Length::Doubles, words, countAt, 2};
}
constexpr Shape strings(std::uint8_t words, std::uint8_t count)
{
    return {Length::Strings, words, count};
}
constexpr Shape sourceKind()
{
    return {Length::SourceKind, 3};
}

// clang-format off
#define OSTREL_DISPLAY_COMMANDS(X) \
    X(2, removeChild, fixed(3), removeChild) \
    X(3, addChildAt, fixed(4), addChildAt) \
    X(4, swapChild, fixed(4), swapChild) \
    X(5, setChildrenSortMode, fixed(3), setChildrenSortMode) \
    X(101, setX, fixed(3), setX) \
    X(102, setY, fixed(3), setY) \
    X(103, setRotation, fixed(3), setRotation) \
    X(104, setScaleX, fixed(3), setScaleX) \
    X(105, setScaleY, fixed(3), setScaleY) \
    X(106, setSkewX, fixed(3), setSkewX) \
    X(107, setSkewY, fixed(3), setSkewY) \
    X(108, setAlpha, fixed(3), setAlpha) \
    X(114, setWidth, fixed(3), setWidth) \
    X(115, setHeight, fixed(3), setHeight) \
    X(116, setAnchorOffsetX, fixed(3), setAnchorOffsetX) \
    X(117, setAnchorOffsetY, fixed(3), setAnchorOffsetY) \
    X(118, setVisible, fixed(3), setVisible) \
    X(124, setScale9Grid, fixed(6), setScale9Grid) \
    X(125, setMatrix, fixed(8), setMatrix) \
    X(126, setBlendMode, fixed(3), setBlendMode) \
    X(127, setMaskRect, fixed(6), setMaskRect) \
    X(128, setScrollRect, fixed(6), setScrollRect) \
    X(131, setMask, fixed(3), setMask) \
    X(134, setFilters, counted(3, 2, 1), setFilters) \
    X(135, setCacheAsBitmap, fixed(3), setCacheAsBitmap) \
    X(136, setFilterPadding, fixed(6), setFilterPadding) \
    X(137, setIsTyping, fixed(3), setIsTyping) \
    X(140, releaseNode, fixed(2), releaseNode) \
    X(142, releaseFilter, fixed(2), releaseFilter) \
    X(144, setMeshVertices, counted(3, 2, 1), setMeshVertices) \
    X(145, setMeshUVs, counted(3, 2, 1), setMeshUVs) \
    X(146, setMeshIndices, counted(3, 2, 1), setMeshIndices) \
    X(148, disposeGraphicData, fixed(2), disposeGraphicData) \
    X(149, disposeTextData, fixed(2), disposeTextData) \
    X(150, setBitmapFillMode, fixed(3), setBitmapFillMode) \
    X(151, setTextProperty, counted(4, 2, 1), setTextProperty) \
    X(152, setBeginFill, fixed(4), setBeginFill) \
    X(153, setBeginGradientFill, counted(10, 3, 2), setBeginGradientFill) \
    X(154, setEndFill, fixed(2), setEndFill) \
    X(155, setLineStyle, fixed(5), setLineStyle) \
    X(156, setDrawRect, fixed(6), setDrawRect) \
    X(157, setDrawRoundRect, fixed(8), setDrawRoundRect) \
    X(158, setDrawCircle, fixed(5), setDrawCircle) \
    X(159, setDrawEllipse, fixed(6), setDrawEllipse) \
    X(160, setMoveTo, fixed(4), setMoveTo) \
    X(161, setLineTo, fixed(4), setLineTo) \
    X(162, setCurveTo, fixed(6), setCurveTo) \
    X(163, setCubicCurveTo, fixed(8), setCubicCurveTo) \
    X(164, setDrawArc, fixed(8), setDrawArc) \
    X(165, setGraphicsClear, fixed(2), setGraphicsClear) \
    X(166, setSourceToNativeBitmapData, sourceKind(), setSourceToNativeBitmapData) \
    X(167, setValuesToNativeBitmapData, fixed(13), setValuesToNativeBitmapData) \
    X(168, setTexture, fixed(3), setTexture) \
    X(169, setBitmapDataToMesh, fixed(3), setBitmapDataToMesh) \
    X(170, setBitmapDataToParticle, fixed(3), setBitmapDataToParticle) \
    X(171, setDataToBitmapNode, counted(4, 3, 10), setDataToBitmapNode) \
    X(172, disposeNativeBitmapData, fixed(2), disposeNativeBitmapData) \
    X(173, setFilterUniform, doubles(4, 3), setFilterUniform) \
    X(174, setFilterData, strings(3, 3), setFilterData) \
    X(175, setFilterValues, doubles(3, 2), setFilterValues) \
    X(176, setZIndex, fixed(3), setZIndex) \
    X(177, sortChildren, fixed(2), sortChildren) \
    X(178, setSortableChildren, fixed(3), setSortableChildren) \
    X(179, setTint, fixed(3), setTint) \
    X(180, setSmoothing, fixed(3), setSmoothing) \
    X(901, setParticleConfig, counted(3, 2, 1), setParticleConfig) \
    X(903, setStopToParticle, fixed(3), setStopToParticle) \
    X(904, setStartToParticle, counted(3, 2, 1), setStartToParticle)
// clang-format on

struct Command {
    std::int32_t id;
    const char* name;
    Shape shape;
};

// Every row, in the list's order.
std::span<const Command> commands();
// The row of `id`, or null for an id the list does not name.
const Command* findCommand(std::int32_t id);

} // namespace ostrel::nr::display_commands
