#pragma once

// Stands in for the application delegate protocol, as far as code outside the
// shell reaches it: the window the application shows its content in. The SDKs
// put their toasts on that window.

#include <memory>

namespace ostrel::platform {

class Window;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Null before the delegate has made its window.
    virtual std::shared_ptr<Window> window() const = 0;
};

} // namespace ostrel::platform
