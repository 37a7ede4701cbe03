#pragma once

// Stands in for the system's activity indicator: a view that turns while it is
// animating. Nothing is drawn; tests read whether it turns and its colour.

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace ostrel::platform {

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(const Rect& frame = {})
        : View(frame)
    {
    }

    void startAnimating() { m_animating = true; }
    void stopAnimating() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    Color color() const { return m_color; }
    void setColor(const Color& color) { m_color = color; }

private:
    bool m_animating = false;
    Color m_color = Color::whiteColor();
};

} // namespace ostrel::platform
