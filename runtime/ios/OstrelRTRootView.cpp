/*
 * Lays out the game's native views: an outer view holds a container clipped to the safe area, and
 * the container holds the GL view and the added child views at its full size. A new frame only
 * sets a flag; layout passes, inset changes, status bar notifications and the notch setting all go
 * through runLayoutSubViews, which asks the adapter for the area and passes a changed frame down.
 * The resting frame in m_containerViewFrame stays untouched by a keyboard lift, so the lift can be
 * undone. The console view and its button sit directly in the outer view.
 */
#include "runtime/ios/OstrelRTRootView.h"

#include "platform/app/Application.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "runtime/core/FPSBoardIos.h"

namespace ostrel {

using platform::Rect;

std::shared_ptr<OstrelRTRootView> OstrelRTRootView::create(GLViewHooks hooks)
{
    auto view = std::make_shared<OstrelRTRootView>(Token {}, std::move(hooks));
    // Cannot move into the constructor: init calls shared_from_this, which works only once a
    // shared_ptr owns the object.
    view->init();
    return view;
}

OstrelRTRootView::OstrelRTRootView(Token, GLViewHooks hooks)
    : View(platform::Screen::main().bounds())
    , m_hooks(std::move(hooks))
{
}

OstrelRTRootView::~OstrelRTRootView()
{
    if (m_orientationObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_orientationObserver);
}

void OstrelRTRootView::init()
{
    Rect screen = platform::Screen::main().bounds();
    m_adapter.update(false);
    m_containerViewFrame = m_adapter.clipToSafeRect(screen);
    m_containerView = std::make_shared<platform::View>(m_containerViewFrame);
    addSubview(m_containerView);
    Rect inner(0, 0, m_containerViewFrame.width(), m_containerViewFrame.height());
    m_eglView = m_hooks.make ? m_hooks.make(inner) : std::make_shared<platform::View>(inner);
    m_containerView->addSubview(m_eglView);

    // The notification centre holds the callback, so a strong reference here would keep the view
    // alive for as long as it observes.
    std::weak_ptr<OstrelRTRootView> weak = std::static_pointer_cast<OstrelRTRootView>(shared_from_this());
    m_orientationObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidChangeStatusBarFrameNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->onOrientationChanged();
        });
}

void OstrelRTRootView::destroy()
{
    if (m_orientationObserver) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_orientationObserver);
        // Zero means not observing; it keeps the destructor, or a second destroy, from removing
        // the token again.
        m_orientationObserver = 0;
    }
    if (m_hooks.destroy)
        m_hooks.destroy();
}

void OstrelRTRootView::setFrame(const Rect& frame)
{
    if (frame == this->frame())
        return;
    m_frameChanged = true;
    View::setFrame(frame);
    // Taken after View::setFrame, since bounds() must already be the new ones. While it is false,
    // onOrientationChanged leaves the frame alone and runLayoutSubViews ignores m_useNotch.
    m_fullScreen = convertRectToWindow(bounds()) == platform::Screen::main().bounds();
}

void OstrelRTRootView::layoutSubviews()
{
    m_layoutSubviewsCalled = true;
    runLayoutSubViews(false);
    View::layoutSubviews();
}

void OstrelRTRootView::safeAreaInsetsDidChange()
{
    runLayoutSubViews(true);
}

void OstrelRTRootView::onOrientationChanged()
{
    if (m_fullScreen)
        setFrame(platform::Screen::main().bounds());
    runLayoutSubViews(true);
}

void OstrelRTRootView::setNotch(bool useNotch)
{
    if (useNotch == m_useNotch)
        return;
    m_useNotch = useNotch;
    runLayoutSubViews(true);
}

void OstrelRTRootView::runLayoutSubViews(bool force)
{
    // A view that does not fill the screen never shrinks for the notch.
    bool useNotchNow = m_fullScreen ? m_useNotch : true;
    bool changed = m_adapter.update(useNotchNow);
    // The flag starts true, so the first unforced pass always computes the container. The adapter
    // is updated before this test, so a forced pass clips with its current state too.
    if (!changed && !m_frameChanged && !force)
        return;
    m_frameChanged = false;
    // The safe area is known in window coordinates, so the bounds go to the window, are clipped
    // there and come back into this view's own coordinates, in which the container's frame is set.
    Rect frame = convertRectFromWindow(m_adapter.clipToSafeRect(convertRectToWindow(bounds())));
    if (frame != m_containerViewFrame) {
        m_containerViewFrame = frame;
        if (m_hooks.hideTextInput)
            m_hooks.hideTextInput();
        m_containerView->setFrame(frame);
        // Children are placed relative to the container, so their origin is zero: a container at
        // (0, 44) of 375 by 623 gives them (0, 0, 375, 623).
        Rect inner(0, 0, frame.width(), frame.height());
        m_eglView->setFrame(inner);
        for (const auto& view : m_views)
            view->setFrame(inner);
    }
    // Outside the frame test, because the bounds can change while the clipped container frame
    // stays equal.
    if (m_jsConsoleView)
        m_jsConsoleView->setFrame(bounds());
}

void OstrelRTRootView::addChildView(const std::shared_ptr<platform::View>& view)
{
    if (!view)
        return;
    Rect container = m_containerView->frame();
    view->setFrame(Rect(0, 0, container.width(), container.height()));
    m_views.push_back(view);
    m_containerView->addSubview(view);
}

void OstrelRTRootView::setFPSBoardEnable(bool enabled, const RuntimeOptions& options)
{
    FPSBoardIos::initWithEnabled(enabled, m_containerView, options);
}

void OstrelRTRootView::offsetForKeyBoard(double top, bool keyboardVisible)
{
    // Measured from where the container rests, not where it stands: a second report
    // of the same visible keyboard would otherwise find it lifted already and drop it
    // back under the keyboard.
    double containerTop = convertRectToWindow(m_containerViewFrame).y();
    double delta = top - containerTop;
    if (delta < 0 && keyboardVisible)
        m_containerView->setFrame(m_containerViewFrame.offsetBy(0, delta));
    else
        m_containerView->setFrame(m_containerViewFrame);
}

void OstrelRTRootView::jsConsoleCreateButton(const std::shared_ptr<platform::View>& consoleView)
{
    if (m_jsConsoleButton || !consoleView)
        return;
    auto button = std::make_shared<platform::Label>(Rect(0, 0, 100, 100));
    button->setBackgroundColor({0, 106 / 255.0f, 178 / 255.0f, 1});
    button->setTextColor(platform::Color::whiteColor());
    button->setFontSize(15);
    button->setText("JSConsole");
    // The label is sized from its measured title plus padding: a title of 80 by 18 gives a button
    // of 140 by 33.
    platform::Size title = platform::TextLayout::measure(button->text(), 15, {}, 1);
    button->setFrame(Rect(0, 0, title.width + 60, title.height + 15));
    m_jsConsoleButton = button;

    m_jsConsoleView = consoleView;
    m_jsConsoleView->setFrame(bounds());
    m_jsConsoleView->setHidden(true);
    addSubview(m_jsConsoleView);
    // Added after the console view, so the button lies above it and stays reachable while the
    // console is open. It also needs its superview before it can be moved to the corner.
    addSubview(m_jsConsoleButton);
    jsConsoleMoveButtonToCorner();
}

void OstrelRTRootView::jsConsoleMoveButtonToCorner()
{
    if (!m_jsConsoleButton)
        return;
    auto parent = m_jsConsoleButton->superview();
    if (!parent)
        return;
    Rect frame = m_jsConsoleButton->frame();
    // Leaves 25 to the right and 15 below: a 140 by 33 button in a 375 by 667 parent lands at
    // (210, 619).
    frame.origin = {parent->frame().width() - frame.width() - 25, parent->frame().height() - frame.height() - 15};
    m_jsConsoleButton->setFrame(frame);
}

void OstrelRTRootView::jsConsoleAction(const platform::Point& translation)
{
    if (!m_jsConsoleButton)
        return;
    // The translation is added to the present centre, so successive calls accumulate; each must
    // carry only the movement since the last.
    platform::Point centre = m_jsConsoleButton->center();
    m_jsConsoleButton->setCenter({centre.x + translation.x, centre.y + translation.y});
}

void OstrelRTRootView::onJsConsoleButton()
{
    if (m_jsConsoleView)
        m_jsConsoleView->setHidden(!m_jsConsoleView->isHidden());
}

} // namespace ostrel
