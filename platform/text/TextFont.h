#pragma once

// Stands in for the platform's sized fonts and lines: a font of a family (or a
// graphics font) at a size, bold by a bold face or by emboldened outlines,
// italic as the 10-degree skew (1, 0, 0.17632698, 1) applied to the glyphs.
// A line is shaped with HarfBuzz; characters the font lacks are shaped with the
// preferred installed font that has them, so Chinese text in a Latin family
// still draws. Lines are drawn into premultiplied RGBA rows with FreeType,
// filled, or stroked with round caps and joins, the way a browser draws canvas
// text: outlines hinted on the vertical axis only (FreeType's light hinting),
// each glyph placed at the nearest quarter pixel across.
//
// One font is used by one thread at a time; a line refers to its font and must
// not outlive it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

class GraphicsFont;
class TextLine;
struct FontSource;

class TextFont {
public:
    // Null only when no font at all is installed or the size is not a positive finite number.
    static std::unique_ptr<TextFont> fromFamily(const std::string& family, double size, bool bold, bool italic);
    static std::unique_ptr<TextFont> fromGraphicsFont(const std::shared_ptr<GraphicsFont>& font, double size, bool bold,
                                                      bool italic);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // The family of the face in use, as the font reports it.
    const std::string& familyName() const;
    // The face is bold or its outlines are emboldened.
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    double size() const { return m_size; }
    // Positive, in pixels.
    double ascent() const;
    double descent() const;
    // The em box around the baseline: the typographic ascent and descent scaled so that they
    // add up to the size. Where a browser puts the top, middle and bottom text baselines.
    double emAscent() const;
    double emDescent() const;

    // The advance width of the text laid out as one line.
    double measure(std::string_view utf8);
    // Lays the text out as one line into `line`, reusing its storage.
    void layout(std::string_view utf8, TextLine& line);
    // Whether drawn glyphs keep their rendered coverage for the next line that draws them at
    // the same offset within a pixel (the default), or are rendered each time. The pixels are
    // the same either way.
    void keepGlyphMasks(bool keep);

    struct Face;

private:
    TextFont(double size, bool bold, bool italic);
    Face* addFace(std::shared_ptr<FontSource> source);
    // Index into m_faces of the face that draws the character; 0 when no face has it.
    std::size_t faceIndexFor(char32_t character);
    // The same, remembered; -1 for a mark or format character, which goes with the one before.
    int faceFor(char32_t character);
    // Splits the text into runs of one face each and shapes them; calls sink per glyph.
    template<typename Sink>
    double shape(std::string_view utf8, Sink&& sink);

    double m_size;
    bool m_bold;
    bool m_italic;
    bool m_keepsMasks = true;
    std::vector<std::unique_ptr<Face>> m_faces;
    struct FaceChoice {
        char32_t character = 0xFFFFFFFF;
        int face = 0;
    };
    std::array<FaceChoice, 256> m_choices {};
    struct Run {
        std::size_t start;
        std::size_t length;
        std::size_t face;
    };
    std::vector<Run> m_runs;
    struct Buffer;
    std::unique_ptr<Buffer> m_buffer;

    friend class TextLine;
};

class TextLine {
public:
    TextLine();
    ~TextLine();

    bool hasGlyphs() const { return !m_glyphs.empty(); }
    // The typographic box: origin (0, -descent) relative to the baseline, y up.
    double width() const { return m_width; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }

    // Draws into `pixels` (width x height premultiplied RGBA, top row first) with the pen
    // starting at originX and the baseline baselineFromTop rows below the top edge; each glyph
    // goes to the quarter pixel nearest its pen position, so a line drawn at a whole-pixel
    // baseline and a fractional origin looks as it does in a browser. False when nothing could
    // be drawn. A stroke uses lineWidth, round caps and round joins.
    bool draw(std::uint8_t* pixels, int width, int height, double originX, double baselineFromTop, std::uint8_t red,
              std::uint8_t green, std::uint8_t blue, bool stroke, double lineWidth) const;

private:
    struct Glyph {
        TextFont::Face* face;
        std::uint32_t id;
        double x;
        double y;
    };

    std::vector<Glyph> m_glyphs;
    double m_width = 0;
    double m_ascent = 0;
    double m_descent = 0;
    mutable std::vector<std::uint8_t> m_coverage;

    friend class TextFont;
};

} // namespace ostrel::platform
