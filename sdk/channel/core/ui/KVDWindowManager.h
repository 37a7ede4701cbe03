#pragma once

// Picks the window the SDK draws on when it has no view of its own: the key window when it
// covers the screen, is shown and is opaque; else the front-most window that does; else the
// key window all the same (null when there is none).

#include <memory>

namespace ostrel::platform {
class Window;
}

namespace ostrel::channel {

class KVDWindowManager {
public:
    static std::shared_ptr<platform::Window> topWindow();
};

} // namespace ostrel::channel
