#pragma once

// A label that counts the lines its text takes at a width its owner chooses, and shows
// one line until the owner unfolds it (the welfare page folds long texts this way).

#include "platform/ui/Label.h"

#include <string>

namespace ostrel::channel {

class CVShowLabel : public platform::Label {
public:
    explicit CVShowLabel(const platform::Rect& frame = {});

    // Remembers the origin and width, and lets the text take any number of lines.
    void setFrame(const platform::Rect& frame) override;
    // Measures the text at `w`, sets rows and maxHeight, and shows one line.
    void setText(const std::string& text);

    double w = 0;
    int rows = 0;
    int maxHeight = 0;

private:
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
};

} // namespace ostrel::channel
