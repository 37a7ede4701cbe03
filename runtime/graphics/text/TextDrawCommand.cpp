#include "runtime/graphics/text/TextDrawCommand.h"

#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextGradient.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

// Through the state record's wrappers: the painter and the canvas read bindings and
// attribute arrays back from the record, so a call made behind its back would leave
// the next draw on a wrong buffer or texture.
void GLTextDrawTarget::uploadGlyphBitmap(unsigned texture, std::int32_t width, std::int32_t height,
                                         const std::uint8_t* pixels)
{
    GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void GLTextDrawTarget::drawGlyphQuad(unsigned texture, const TextQuad& quad)
{
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, 0);
    GlStateShadow::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, quad.data());
    GlStateShadow::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, quad.data() + 2);
    GlStateShadow::enableVertexAttribArray(0);
    GlStateShadow::enableVertexAttribArray(1);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    GlStateShadow::drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kTextQuadIndices.data());
}

std::unique_ptr<TextDrawCommand> TextDrawCommand::createFill(TextRenderer& renderer, std::string text,
                                                             std::uint32_t color, bool bold, bool italic,
                                                             std::int32_t baseline, std::int32_t align,
                                                             const float transform[6], float x, float y, float fontSize,
                                                             float lineWidth)
{
    return create(renderer, std::move(text), color, bold, italic, baseline, align, transform, x, y, fontSize, lineWidth,
                  false);
}

std::unique_ptr<TextDrawCommand> TextDrawCommand::createStroke(TextRenderer& renderer, std::string text,
                                                               std::uint32_t color, bool bold, bool italic,
                                                               std::int32_t baseline, std::int32_t align,
                                                               const float transform[6], float x, float y,
                                                               float fontSize, float lineWidth)
{
    return create(renderer, std::move(text), color, bold, italic, baseline, align, transform, x, y, fontSize, lineWidth,
                  true);
}

std::unique_ptr<TextDrawCommand> TextDrawCommand::create(TextRenderer& renderer, std::string text, std::uint32_t color,
                                                         bool bold, bool italic, std::int32_t baseline,
                                                         std::int32_t align, const float transform[6], float x, float y,
                                                         float fontSize, float lineWidth, bool stroke)
{
    if (text.empty() || !std::isfinite(transform[0]) || !std::isfinite(transform[3]) || !std::isfinite(fontSize)
        || !(fontSize > 0) || !std::isfinite(lineWidth))
        return nullptr;
    // Text is drawn at the canvas's device scale so that scaled canvases stay crisp; never
    // below the font size itself.
    float scale = std::max({transform[0], transform[3], 1.0f});
    float size = scale * fontSize;
    float strokeWidth = scale * std::max(lineWidth, 0.0f);
    if (!std::isfinite(size) || !std::isfinite(strokeWidth))
        return nullptr;
    std::shared_ptr<FontFace> face = renderer.face(bold, italic, size, strokeWidth);
    if (!face)
        return nullptr;
    std::unique_ptr<TextDrawCommand> command(new TextDrawCommand());
    command->m_cache = &renderer.cache();
    command->m_face = std::move(face);
    command->m_color = color >> 8;
    command->m_x = x;
    command->m_y = y;
    command->m_text = std::move(text);
    command->m_stroke = stroke;
    std::copy(transform, transform + 6, command->m_transform.begin());
    command->m_align = align;
    command->m_baseline = baseline;
    command->m_scale = scale;
    return command;
}

void TextDrawCommand::execute(TextDrawTarget& target)
{
    m_cache->readTextureLimits();
    TextBitmap& bitmap = m_cache->bitmap();
    if (!bitmap.layout(*m_face, m_text))
        return;

    // The pen's start on the baseline, in canvas units: alignment measures the advance width
    // (what measureText answers), and the top, middle and bottom baselines refer to the em box.
    float advance = static_cast<float>(bitmap.advance()) / m_scale;
    float penX = m_align == Center ? m_x - advance / 2 : m_align == Right ? m_x - advance : m_x;
    float ascent = m_face->emAscent() / m_scale;
    float descent = m_face->emDescent() / m_scale;
    float baseY = m_y;
    switch (m_baseline) {
    case Top:
    case Hanging:
        baseY += ascent;
        break;
    case Middle:
        baseY += (ascent - descent) / 2;
        break;
    case Ideographic:
    case Bottom:
        baseY -= descent;
        break;
    default:
        break;
    }

    // When the transform maps the bitmap's pixels one to one onto device pixels (no rotation
    // or skew, the scale the face was made at), the bitmap is placed on whole pixels with the
    // baseline on a whole row and the pen's fraction drawn into the glyphs, as a browser draws
    // text; otherwise the quad is transformed as it is and the texture filtered.
    const auto& t = m_transform;
    bool pixelAligned = oneToOne();
    double deviceX = static_cast<double>(t[0]) * penX + t[4];
    double deviceY = static_cast<double>(t[3]) * baseY + t[5];
    double phase = pixelAligned ? deviceX - std::floor(deviceX) : 0;
    // A gradient is laid onto glyphs drawn white: each channel then holds the coverage.
    if (!bitmap.rasterize(*m_face, m_gradient ? 0xFFFFFFu : m_color, m_stroke, m_cache->maxTextureSize(), phase))
        return;
    float left = penX - bitmap.penOffset() / m_scale;
    float top = baseY - bitmap.baselineOffset() / m_scale;
    if (pixelAligned) {
        left = static_cast<float>((std::floor(deviceX) - bitmap.penOffset() + phase - t[4]) / t[0]);
        top = static_cast<float>((std::floor(deviceY + 0.5) - bitmap.baselineOffset() - t[5]) / t[3]);
    }
    if (m_gradient)
        m_gradient->paint(bitmap.pixels(), bitmap.width(), bitmap.height(), left, top, m_scale);
    unsigned texture = m_cache->glyphTexture(static_cast<std::size_t>(bitmap.width())
                                             * static_cast<std::size_t>(bitmap.height()) * 4);
    target.uploadGlyphBitmap(texture, bitmap.width(), bitmap.height(), bitmap.pixels());
    drawTextBitmap(target, texture, left, top);
}

bool TextDrawCommand::oneToOne() const
{
    const auto& t = m_transform;
    return t[1] == 0 && t[2] == 0 && t[0] == m_scale && t[3] == m_scale;
}

void TextDrawCommand::drawTextBitmap(TextDrawTarget& target, unsigned texture, float left, float top)
{
    const TextBitmap& bitmap = m_cache->bitmap();
    if (bitmap.width() < 1 || bitmap.height() < 1)
        return;
    // In canvas units.
    float w = bitmap.width() / m_scale;
    float h = bitmap.height() / m_scale;

    const float corners[4][4] = {
        {left, top + h, 0, 1},
        {left, top, 0, 0},
        {left + w, top + h, 1, 1},
        {left + w, top, 1, 0},
    };
    const auto& t = m_transform;
    TextQuad quad;
    for (int i = 0; i < 4; ++i) {
        double px = corners[i][0];
        double py = corners[i][1];
        quad[static_cast<std::size_t>(i * 4)] = static_cast<float>(t[0] * px + t[2] * py + t[4]);
        quad[static_cast<std::size_t>(i * 4 + 1)] = static_cast<float>(t[1] * px + t[3] * py + t[5]);
        quad[static_cast<std::size_t>(i * 4 + 2)] = corners[i][2];
        quad[static_cast<std::size_t>(i * 4 + 3)] = corners[i][3];
    }
    target.drawGlyphQuad(texture, quad);
}

} // namespace ostrel
