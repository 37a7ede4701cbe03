#pragma once

// Stands in for a view controller: owns one view, made the first time it is
// asked for. Subclasses make their own view in loadView and finish it in
// viewDidLoad. Main thread only.

#include <memory>

namespace ostrel::platform {

class View;

class ViewController {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<View> view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(const std::shared_ptr<View>& view) { m_view = view; }

protected:
    // The default view fills the main screen.
    virtual void loadView();
    virtual void viewDidLoad() { }

private:
    std::shared_ptr<View> m_view;
};

} // namespace ostrel::platform
