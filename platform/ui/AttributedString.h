#pragma once

// Text with colour runs, as labels show it. Positions and lengths count bytes
// of the UTF-8 text; callers that cut by another string's length() stay on
// character boundaries. Runs are sorted and never overlap; text outside every
// run takes the label's own colour.

#include "platform/ui/Color.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class AttributedString {
public:
    struct Run {
        std::size_t location = 0;
        std::size_t length = 0;
        Color color;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // A font attribute: the range is shown in the system font of that size instead of the
    // label's own.
    struct FontRun {
        std::size_t location = 0;
        std::size_t length = 0;
        double pointSize = 0;
        friend bool operator==(const FontRun&, const FontRun&) = default;
    };
    // A link attribute: the range opens the URL when tapped.
    struct Link {
        std::size_t location = 0;
        std::size_t length = 0;
        std::string url;
        friend bool operator==(const Link&, const Link&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text);
    AttributedString(std::string text, const Color& color);

    const std::string& text() const { return m_text; }
    std::size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    const std::vector<Run>& runs() const { return m_runs; }
    std::optional<Color> colorAt(std::size_t index) const;

    void append(const AttributedString& other);
    // Ranges are clipped to the text.
    void setColor(std::size_t location, std::size_t length, const Color& color);
    void deleteCharacters(std::size_t location, std::size_t length);

    // Links are kept in the order they were added; a range is clipped to the text, and an empty
    // one adds nothing.
    void addLink(std::size_t location, std::size_t length, const std::string& url);
    const std::vector<Link>& links() const { return m_links; }
    // Font runs are kept in the order they were added; the last one over a byte wins. A range is
    // clipped to the text.
    void setFontSize(std::size_t location, std::size_t length, double pointSize);
    std::optional<double> fontSizeAt(std::size_t index) const;
    const std::vector<FontRun>& fontRuns() const { return m_fontRuns; }
    // The URL of the last link added over the byte at index, if any.
    std::optional<std::string> linkAt(std::size_t index) const;

    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    std::string m_text;
    std::vector<Run> m_runs;
    std::vector<Link> m_links;
    std::vector<FontRun> m_fontRuns;
};

} // namespace ostrel::platform
