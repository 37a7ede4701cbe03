/*
 * Replays recorded paths and prepared text pieces on a 2D context and stores the picture as the
 * node's raster texture. Both render functions refuse empty input, lower the scale to fit the
 * largest texture, size the context, draw, and then swap textures. replayGraphics serves both: it
 * is the whole picture of a Graphics and the background of a text. The changed flags are cleared
 * only after a drawing, so a refused one stays marked.
 */
#include "runtime/nr/raster/NodeRasterizer.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/nr/display/Graphics.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/TextField.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ostrel::nr {

namespace {

// Scales down so that `extent` × scale stays within the largest texture.
void fitScale(float extent, float& scale, float maxSize)
{
    // Each axis is fitted alone. An extent of 3000 at scale 2 with a limit of 4096 gives 2 x 4096
    // / 6000, about 1.365, which brings the side back to 4096.
    if (extent * scale > maxSize)
        scale = scale * maxSize / (extent * scale);
}

void replayCommands(CanvasRenderingContext2D& context, const std::vector<float>& c)
{
    for (std::size_t i = 0; i < c.size();) {
        const int code = static_cast<int>(c[i]);
        // need counts the code itself plus its coordinates, so a CurveTo takes 5 floats. Zero
        // marks a code that has no length here.
        const std::size_t need = code == MoveTo || code == LineTo ? 3
            : code == CurveTo                                     ? 5
            : code == CubicCurveTo                                ? 7
                                                                  : 0;
        // Without a length there is nothing to skip by, so the replay stops. What was replayed
        // before stays in the context's path and is still painted by the caller.
        if (!need || c.size() - i < need) {
            nativeLog(LogLevel::Error, "%s graphic PathCommand error", "updatePath");
            return;
        }
        switch (code) {
        case MoveTo:
            context.moveTo(c[i + 1], c[i + 2]);
            break;
        case LineTo:
            context.lineTo(c[i + 1], c[i + 2]);
            break;
        case CurveTo:
            context.quadraticCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4]);
            break;
        default:
            context.bezierCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]);
            break;
        }
        i += need;
    }
}

void fillGradient(CanvasRenderingContext2D& context, const GradientFillPath& path)
{
    if (path.data.size() < 24)
        return;
    float matrix[6];
    std::memcpy(matrix, path.data.data(), sizeof matrix);
    // The path is already laid down, so this transform shapes the gradient alone; save and restore
    // keep it from the next path.
    context.save();
    context.transform(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
    // The unit gradient, in a buffer of its own: the stored path stays as it was.
    static constexpr float kLinear[4] = {-1, 0, 1, 0};
    static constexpr float kRadial[6] = {0, 0, 0, 0, 0, 1};
    const bool linear = path.gradientType == 0;
    const std::size_t geometry = linear ? sizeof kLinear : sizeof kRadial;
    // The 24 matrix bytes are left out and the unit geometry takes their place: 40 stored bytes of
    // a linear gradient become 16 + 40 - 24 = 32.
    std::vector<std::uint8_t> data(geometry + path.data.size() - 24);
    std::memcpy(data.data(), linear ? static_cast<const void*>(kLinear) : static_cast<const void*>(kRadial), geometry);
    std::memcpy(data.data() + geometry, path.data.data() + 24, path.data.size() - 24);
    context.setFillGradient(path.gradientType, data.data(), data.size());
    context.fill();
    context.restore();
}

} // namespace

void replayGraphics(CanvasRenderingContext2D& context, const Graphics& graphics)
{
    for (const auto& path : graphics.paths()) {
        // Without a fresh path here, the commands of earlier entries would be painted again in
        // this entry's style.
        context.beginPath();
        replayCommands(context, path->commands);
        switch (path->type()) {
        case GraphicsPathType::Solid:
            context.nativeSetFillStyle(static_cast<const SolidFillPath&>(*path).colour);
            context.fill();
            break;
        case GraphicsPathType::Stroke: {
            const auto& stroke = static_cast<const StrokePath&>(*path);
            context.nativeSetStrokeStyle(stroke.colour);
            context.nativeSetLineWidth(static_cast<float>(stroke.thickness));
            context.stroke();
            break;
        }
        case GraphicsPathType::Gradient:
            fillGradient(context, static_cast<const GradientFillPath&>(*path));
            break;
        default:
            nativeLog(LogLevel::Warning, "No graphic Path type=%d", static_cast<int>(path->type()));
            break;
        }
    }
}

bool renderGraphicsTexture(CanvasRenderingContext2D& context, Graphics& graphics, float scaleX, float scaleY)
{
    const Rect& bounds = graphics.contentBounds;
    // Written as a negated test so that a NaN size is refused too.
    if (!(bounds.width > 0 && bounds.height > 0) || graphics.paths().empty())
        return false;
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width)
        || !std::isfinite(bounds.height)) {
        nativeLog(LogLevel::Warning, "graphics %d: bounds are not finite, nothing drawn", graphics.drawId);
        return false;
    }
    float sx = scaleX, sy = scaleY;
    // A side under one pixel falls back to scale 1 on both axes: 100 by 1.5 at scale 0.5 would be
    // 0.75 high, and gets a texture of 100 by 2 instead.
    if (bounds.width * sx < 1 || bounds.height * sy < 1)
        sx = sy = 1;
    // As for text: a picture larger than the largest texture is drawn at a lower scale.
    const auto maxSize = static_cast<float>(context.getMaxTextureSize());
    fitScale(bounds.width, sx, maxSize);
    fitScale(bounds.height, sy, maxSize);
    const float w = bounds.width * sx;
    const float h = bounds.height * sy;
    const float cw = std::ceil(w), ch = std::ceil(h);
    context.resize(static_cast<std::int32_t>(cw), static_cast<std::int32_t>(ch));
    // Stretches the picture onto whole pixels: a width of 10.4 gets an 11 pixel texture, and the
    // factor 11 / 10.4 makes it fill the last column.
    context.setTransform(sx * cw / w, 0, 0, sy * ch / h, 0, 0);
    context.translate(-bounds.x, -bounds.y);
    replayGraphics(context, graphics);
    context.translate(bounds.x, bounds.y);
    graphics.raster.texture = context.renderToTexture(std::move(graphics.raster.texture));
    graphics.changed = 0;
    return true;
}

bool renderTextTexture(CanvasRenderingContext2D& context, TextField& field, float scaleX, float scaleY)
{
    if (!field.decoration() && field.drawItems().empty())
        return false;
    const Rect& rect = field.textureRect;
    // The rectangle's width and height are read as its right and bottom edges: x -2 and width 98
    // make 100 units.
    const float width = rect.width - rect.x;
    const float height = rect.height - rect.y;
    if (!(width > 0 && height > 0))
        return false;
    float sx = scaleX, sy = scaleY;
    const auto maxSize = static_cast<float>(context.getMaxTextureSize());
    fitScale(width, sx, maxSize);
    fitScale(height, sy, maxSize);
    context.setTransform(sx, 0, 0, sy, -sx * rect.x, -sy * rect.y);
    context.resize(static_cast<std::int32_t>(width * sx), static_cast<std::int32_t>(height * sy));
    if (const Graphics* decoration = field.decoration())
        replayGraphics(context, *decoration);

    const TextStyle& base = field.defaultStyle();
    const SceneTables& tables = field.tables();
    for (const TextDrawItem& item : field.drawItems()) {
        const TextStyle& style = *item.piece->style;
        context.nativeSetFontPath(tables.fontFor(style.family));
        context.nativeSetFontInfo(style.size < 0 ? base.size : style.size,
                                  (style.bold < 0 ? base.bold : style.bold) != 0,
                                  (style.italic < 0 ? base.italic : style.italic) != 0);
        if (style.stroke > 0) {
            // A colour of 0 falls back to the field's just as -1 does.
            auto colour = style.strokeColor == 0 || style.strokeColor == -1 ? base.strokeColor : style.strokeColor;
            context.nativeSetStrokeStyle(static_cast<std::uint32_t>(colour));
            // A canvas stroke is centred on the outline, so twice the thickness leaves the full
            // stroke outside once the fill, painted afterwards, covers the inner half.
            context.nativeSetLineWidth(2 * style.stroke);
            context.strokeText(item.piece->text, item.x, item.y);
        }
        auto colour = style.textColor == 0 || style.textColor == -1 ? base.textColor : style.textColor;
        context.nativeSetFillStyle(static_cast<std::uint32_t>(colour));
        context.fillText(item.piece->text, item.x, item.y);
    }
    field.raster.texture = context.renderToTexture(std::move(field.raster.texture));
    context.setTransform(sx, 0, 0, sy, 0, 0);
    field.textDirty = 0;
    return true;
}

} // namespace ostrel::nr
