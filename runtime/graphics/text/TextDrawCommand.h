#pragma once

// One fillText or strokeText, queued by the painter with everything else of a
// frame and drawn when the frame is rendered: the line is drawn into the shared
// text bitmap at the device scale of the canvas transform, uploaded into the
// next of the glyph textures and drawn as one quad placed by the alignment and baseline. When
// the transform maps the bitmap one to one onto device pixels, the quad lies on
// whole pixels and the pen's fraction is drawn into the glyphs, so the texture is
// never filtered: text looks as crisp as a browser draws it.
//
// The GL side of the drawing goes through TextDrawTarget, so the painter's back
// end, which owns the program and the GL state record, draws the quad its own
// way; GLTextDrawTarget is the plain form over the GL state record's wrappers.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class FontCache;
class FontFace;
class TextGradient;
class TextRenderer;

// Four vertices (x, y, u, v) in device space, in the order (left, bottom), (left, top),
// (right, bottom), (right, top); drawn as the triangles of kTextQuadIndices.
using TextQuad = std::array<float, 16>;
inline constexpr std::array<std::uint16_t, 6> kTextQuadIndices = {2, 1, 0, 1, 2, 3};

class TextDrawTarget {
public:
    virtual ~TextDrawTarget() = default;
    // Fills level 0 of the texture with premultiplied RGBA rows, top row first (unpack
    // alignment 1).
    virtual void uploadGlyphBitmap(unsigned texture, std::int32_t width, std::int32_t height,
                                   const std::uint8_t* pixels) = 0;
    // Draws the quad textured with the texture: positions in attribute array 0, texture
    // coordinates in array 1, the program and its uniforms already set.
    virtual void drawGlyphQuad(unsigned texture, const TextQuad& quad) = 0;
};

// GL calls through the state record's wrappers, on the active texture unit with client-side
// arrays.
class GLTextDrawTarget final : public TextDrawTarget {
public:
    void uploadGlyphBitmap(unsigned texture, std::int32_t width, std::int32_t height,
                           const std::uint8_t* pixels) override;
    void drawGlyphQuad(unsigned texture, const TextQuad& quad) override;
};

class TextDrawCommand {
public:
    enum Align : std::int32_t { Left = 0, Center = 1, Right = 2 };
    enum Baseline : std::int32_t { Alphabetic = 0, Top = 1, Hanging = 2, Middle = 3, Ideographic = 4, Bottom = 5 };

    // Null, and nothing to draw, for an empty text, a font size, line width or transform
    // scale that is not a finite number (or a size that is not positive), or no face.
    // color is packed 0xRRGGBBAA; its alpha is the painter's business.
    static std::unique_ptr<TextDrawCommand> createFill(TextRenderer& renderer, std::string text, std::uint32_t color,
                                                       bool bold, bool italic, std::int32_t baseline,
                                                       std::int32_t align, const float transform[6], float x, float y,
                                                       float fontSize, float lineWidth);
    static std::unique_ptr<TextDrawCommand> createStroke(TextRenderer& renderer, std::string text, std::uint32_t color,
                                                         bool bold, bool italic, std::int32_t baseline,
                                                         std::int32_t align, const float transform[6], float x, float y,
                                                         float fontSize, float lineWidth);

    // Fills (or strokes) the glyphs with the gradient instead of the colour; null: the colour.
    void setGradient(std::shared_ptr<const TextGradient> gradient) { m_gradient = std::move(gradient); }
    const std::shared_ptr<const TextGradient>& gradient() const { return m_gradient; }

    // Rasterises the line and draws it through the target.
    void execute(TextDrawTarget& target);
    // True when the transform maps the bitmap one to one onto whole device pixels (no
    // rotation or skew, the scale the face was made at): the quad then lies on whole pixels.
    bool oneToOne() const;

    const std::shared_ptr<FontFace>& face() const { return m_face; }
    float scale() const { return m_scale; }
    std::uint32_t color() const { return m_color; }
    bool stroke() const { return m_stroke; }

private:
    TextDrawCommand() = default;
    static std::unique_ptr<TextDrawCommand> create(TextRenderer& renderer, std::string text, std::uint32_t color,
                                                   bool bold, bool italic, std::int32_t baseline, std::int32_t align,
                                                   const float transform[6], float x, float y, float fontSize,
                                                   float lineWidth, bool stroke);
    // Draws the uploaded bitmap with its top-left corner at (left, top) in canvas units.
    void drawTextBitmap(TextDrawTarget& target, unsigned texture, float left, float top);

    FontCache* m_cache = nullptr;
    std::shared_ptr<FontFace> m_face;
    std::uint32_t m_color = 0;
    std::shared_ptr<const TextGradient> m_gradient;
    float m_x = 0;
    float m_y = 0;
    std::string m_text;
    bool m_stroke = false;
    std::array<float, 6> m_transform {1, 0, 0, 1, 0, 0};
    std::int32_t m_align = Left;
    std::int32_t m_baseline = Alphabetic;
    float m_scale = 1;
};

} // namespace ostrel
