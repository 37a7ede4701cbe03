#pragma once

// Stands in for the progress indicators screens show while they wait. Two kinds:
// an indicator over one view (a box with a spinner and an optional text, blocking
// touches beneath it until hidden), and the one spinner without text that the SDKs
// share over a window while a request runs, so a second show moves it and the first
// hide takes it away. Nothing is drawn; tests read what is shown. Main thread only.

#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ostrel::platform {

class Window;

class SharedProgressIndicator;

class ProgressIndicator : public View {
public:
    // Covers the view's bounds; a second show on the same view replaces the first.
    static std::shared_ptr<ProgressIndicator> showOn(const std::shared_ptr<View>& view, const std::string& text = {});
    // Removes the indicators shown on the view; answers whether there was one.
    static bool hideOn(const std::shared_ptr<View>& view);
    // The indicator shown on the view, or null.
    static std::shared_ptr<ProgressIndicator> shownOn(const std::shared_ptr<View>& view);

    // The spinner every caller shares.
    static SharedProgressIndicator& shared();

    explicit ProgressIndicator(const Rect& frame)
        : View(frame)
    {
    }
    const std::string& text() const { return m_text; }
    std::string displayedText() const override { return m_text; }

private:
    std::string m_text;
};

class SharedProgressIndicator {
public:
    // Puts the spinner on top of the window's views (nothing without a window).
    void show(const std::shared_ptr<Window>& window);
    void hide();
    bool isShown() const;
    // Shows since the last reset.
    int showCount() const { return m_showCount; }
    // The spinner's view while shown.
    std::shared_ptr<View> view() const { return isShown() ? m_view : nullptr; }

    void resetForTesting();

private:
    std::shared_ptr<ProgressIndicator> m_view;
    int m_showCount = 0;
};

} // namespace ostrel::platform
