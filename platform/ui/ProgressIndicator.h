#pragma once

// Stands in for the shared progress indicator the SDKs show while a request
// runs: one spinner without text over a window, shared by every caller, so a
// second show moves it and the first hide takes it away. Nothing is drawn;
// tests read whether it is shown and how often it was. Main thread only.

#include "platform/ui/View.h"

#include <memory>

namespace ostrel::platform {

class Window;

class ProgressIndicator {
public:
    static ProgressIndicator& shared();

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
    ProgressIndicator() = default;

    std::shared_ptr<View> m_view;
    int m_showCount = 0;
};

} // namespace ostrel::platform
