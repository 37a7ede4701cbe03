/*
 * Builds the root controller with the given view already inside its own; a null view adds no
 * subview.
 */
#include "app/ViewController.h"

#include "platform/ui/View.h"

namespace ostrel::app {

std::shared_ptr<ViewController> ViewController::initWithEAGLView(const std::shared_ptr<platform::View>& view)
{
    auto controller = std::make_shared<ViewController>();
    if (view)
        controller->view()->addSubview(view);
    return controller;
}

} // namespace ostrel::app
