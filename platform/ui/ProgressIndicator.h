#pragma once

// Stands in for the progress indicator the screens show while they wait: a box with a
// spinner and an optional text over a view, blocking touches beneath it until hidden.
// Main thread only.

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ostrel::platform {

class ProgressIndicator : public View {
public:
    // Covers the view's bounds; a second show on the same view replaces the first.
    static std::shared_ptr<ProgressIndicator> showOn(const std::shared_ptr<View>& view, const std::string& text = {});
    // Removes the indicators shown on the view; answers whether there was one.
    static bool hideOn(const std::shared_ptr<View>& view);
    // The indicator shown on the view, or null.
    static std::shared_ptr<ProgressIndicator> shownOn(const std::shared_ptr<View>& view);

    explicit ProgressIndicator(const Rect& frame)
        : View(frame)
    {
    }
    const std::string& text() const { return m_text; }
    std::string displayedText() const override { return m_text; }

private:
    std::string m_text;
};

} // namespace ostrel::platform
