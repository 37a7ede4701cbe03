#pragma once

// The root view controller: its view holds the runtime's GL view as its first
// subview; the status bar stays hidden and only portrait is allowed.

#include "platform/ui/ViewController.h"

#include <memory>

namespace ostrel::app {

class ViewController : public platform::ViewController {
public:
    static std::shared_ptr<ViewController> initWithEAGLView(const std::shared_ptr<platform::View>& view);

    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    std::uint32_t supportedInterfaceOrientations() const override { return platform::InterfaceOrientationMaskPortrait; }
};

} // namespace ostrel::app
