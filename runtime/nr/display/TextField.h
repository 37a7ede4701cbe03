#pragma once

// A text, or a flow of styled runs, laid out into lines and prepared for the
// renderer: positioned pieces, underline segments and a decoration Graphics
// (background and border). Text is measured and cut by the renderer's
// offscreen 2D context. Layout runs only when the lines are stale; drawing is
// prepared only when the text is dirty. Main thread.

#include "runtime/nr/display/DisplayObject.h"
#include "runtime/nr/display/Graphics.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::nr {

// Property slots, by the ids the page's text commands use.
enum TextProperty : std::int32_t {
    FontSize = 0,
    LineSpacing = 1,
    TextColor = 2,
    FieldWidth = 3,
    FieldHeight = 4,
    TextWidth = 5,
    LineHeightSum = 6,
    FontFamily = 7,
    TextAlign = 8,
    VerticalAlign = 9,
    Text = 10,
    Bold = 11,
    Italic = 12,
    WordWrap = 13,
    MaxChars = 15,
    InputKind = 16,
    StrokeColor = 17,
    Stroke = 18,
    ScrollV = 19,
    NumLines = 20,
    Multiline = 21,
    Border = 22,
    BorderColor = 23,
    Background = 24,
    BackgroundColor = 25,
    InputType = 26,
    TextFlow = 27,
    LinesStale = 28,
    PropertyCount = 29,
};

struct TextStyle {
    // 0xRRGGBBAA; -1 inherits.
    std::int32_t textColor = -1;
    std::int32_t strokeColor = -1;
    // -1 inherits.
    float size = -1;
    float stroke = -1;
    // 1, 0, or -1 to inherit.
    std::int32_t bold = -1;
    std::int32_t italic = -1;
    std::int32_t underline = 0;
    std::string family;
};

struct TextRun {
    std::string text;
    std::unique_ptr<TextStyle> style;
};

struct TextPiece {
    std::string text;
    // The run's style or the field's default style.
    const TextStyle* style = nullptr;
    float width = 0;
};

struct TextLine {
    float width = 0;
    // The largest size among its pieces.
    float height = 0;
    // Bytes of text on the line.
    std::int32_t count = 0;
    std::vector<TextPiece> pieces;
};

struct TextDrawItem {
    float x = 0;
    float y = 0;
    const TextPiece* piece = nullptr;
};

struct UnderlineSegment {
    float x = 0;
    float y = 0;
    float width = 0;
    std::uint32_t colour = 0;
};

class TextField final : public DisplayObject {
public:
    explicit TextField(SceneTables& tables);
    ~TextField() override;

    Rect textureRect;
    bool typing = false;
    // The rasterised text and whether its last drawing succeeded.
    RasterTexture raster {{}, true};
    // -1 until a property arrives, 1 when changed, 0 once the renderer redrew the texture.
    std::int32_t textDirty = -1;

    float floatProperty(std::int32_t id) const;
    std::int32_t intProperty(std::int32_t id) const;
    const std::string& family() const { return m_family; }
    const std::string& text() const { return m_text; }
    const TextStyle& defaultStyle() const { return m_defaultStyle; }
    const std::vector<TextRun>& runs() const { return m_runs; }
    const std::vector<TextLine>& lines() const { return m_lines; }
    const std::vector<TextDrawItem>& drawItems() const { return m_drawItems; }
    const std::vector<UnderlineSegment>& underlines() const { return m_underlines; }
    Graphics* decoration() const { return m_decoration.get(); }

    // One text property command: `words` are its value words (strings NUL-ended within them).
    void setProperty(std::int32_t id, const std::uint32_t* words, std::size_t count);
    void setTyping(bool on);
    // The text texture is to be made again.
    void disposeTextData();

    void setWidth(float width) override;
    void setHeight(float height) override;
    float getWidth() const override;
    float getHeight() const override;
    void measureContentBounds(Rect& rect) override;
    const RasterTexture* rasterTexture() const override { return &raster; }

    // Lays the text out into lines when they are stale.
    void layout();
    float textHeight();
    // The pieces' positions, underlines, decoration and texture rectangle, for the renderer.
    void prepareDrawing();

    float measure(const std::string& text, const TextStyle& style) const;
    std::int32_t cut(const std::string& text, const TextStyle& style, float width) const;
    // Bytes of text handed to the measuring context by the last layout: what the layout cost.
    std::size_t layoutMeasuredBytes() const { return m_measuredBytes; }

private:
    void setFloat(std::int32_t id, float value);
    void setInt(std::int32_t id, std::int32_t value);
    void textChanged();
    void setSide(float& explicitSide, std::int32_t property, float value);
    void setTextFlow(const std::uint32_t* words, std::size_t count);
    TextStyle effectiveStyle(const TextStyle& style) const;
    void buildDrawItems();
    void buildDecoration();
    void computeTextureRect();

    std::array<std::uint32_t, PropertyCount> m_properties {};
    std::string m_family = "Arial";
    std::string m_text;
    TextStyle m_defaultStyle;
    std::unique_ptr<Graphics> m_decoration;
    std::vector<TextLine> m_lines;
    std::vector<TextRun> m_runs;
    std::vector<TextDrawItem> m_drawItems;
    std::vector<UnderlineSegment> m_underlines;
    mutable std::size_t m_measuredBytes = 0;
};

// Byte offsets where a wrapped line may end in `text`: 0, each place before a word
// boundary or a space that is not followed by closing punctuation, then the length.
std::deque<std::int32_t> textBreakPositions(const std::string& text);

// A colour as the page sends it (0xRRGGBB, -1 for none) as 0xRRGGBBAA.
std::int32_t textColourWord(std::int32_t value);

} // namespace ostrel::nr
