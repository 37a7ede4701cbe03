#include "platform/ui/ViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ostrel::platform {

std::shared_ptr<View> ViewController::view()
{
    if (!m_view) {
        loadView();
        // A loadView that forgot its job still leaves a usable view behind.
        if (!m_view)
            ViewController::loadView();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    m_view = std::make_shared<View>(Screen::main().bounds());
}

} // namespace ostrel::platform
