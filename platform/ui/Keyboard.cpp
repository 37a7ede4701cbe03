/*
 * Tracks which text control has the keyboard and derives the keyboard's frame from that, the mode
 * and the main screen's bounds. Taking or giving up the keyboard first updates the responder
 * pointer, then calls the control's editing callback, then posts the frame if the callback left
 * things as they were. The callbacks may re-enter this object, so the pointer is checked again
 * after each one that precedes a post. The typing hooks simply forward to the current responder.
 */
#include "platform/ui/Keyboard.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TextInputView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrel::platform {

const std::string Keyboard::WillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
const std::string Keyboard::DidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const std::string Keyboard::FrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
const std::string Keyboard::AnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

namespace {

// 17 significant digits let a double survive the trip through text, so frameEnd gets back the
// posted values. The punctuation has to match the sscanf pattern there. Four numbers of at most 24
// characters and 12 of punctuation fit the buffer.
std::string rectText(const Rect& r)
{
    char text[160];
    std::snprintf(text, sizeof text, "{{%.17g, %.17g}, {%.17g, %.17g}}", r.x(), r.y(), r.width(), r.height());
    return text;
}

// The phone's keyboard height, or half a screen too short for it.
double keyboardHeight(const Rect& screen)
{
    return std::min(216.0, std::floor(screen.height() / 2));
}

} // namespace

Keyboard& Keyboard::shared()
{
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frameEnd(const Notification& notification)
{
    auto found = notification.userInfo.find(FrameEndUserInfoKey);
    Rect r;
    // Fewer than four numbers read means malformed text, and the partly filled rectangle is
    // dropped for an empty one.
    if (found == notification.userInfo.end()
        || std::sscanf(found->second.c_str(), "{{%lf, %lf}, {%lf, %lf}}", &r.origin.x, &r.origin.y, &r.size.width,
                       &r.size.height)
            != 4)
        return {};
    return r;
}

double Keyboard::animationDuration(const Notification& notification)
{
    auto found = notification.userInfo.find(AnimationDurationUserInfoKey);
    return found == notification.userInfo.end() ? 0 : std::strtod(found->second.c_str(), nullptr);
}

// On a 320 by 480 screen the height is 216: docked starts at y 264, split at 204, and floating is
// {80, 132, 160, 216}. Split still reports one full-width rectangle for both halves.
Rect Keyboard::shownFrame() const
{
    Rect screen = Screen::main().bounds();
    double w = screen.width();
    double h = screen.height();
    double k = keyboardHeight(screen);
    switch (m_mode) {
    case Mode::Docked:
        return {0, h - k, w, k};
    case Mode::Split:
        // The halves sit at the sides, lifted off the bottom edge.
        return {0, h - k - 60, w, k};
    case Mode::Floating:
        return {w / 4, (h - k) / 2, w / 2, k};
    }
    return {};
}

Rect Keyboard::frame() const
{
    if (m_firstResponder)
        return shownFrame();
    Rect screen = Screen::main().bounds();
    // A hidden keyboard keeps its height but starts at the bottom edge, so it overlaps nothing on
    // screen.
    return {0, screen.height(), screen.width(), keyboardHeight(screen)};
}

void Keyboard::postFrame(const Rect& end)
{
    char duration[32];
    std::snprintf(duration, sizeof duration, "%g", kAnimationDuration);
    UserInfo info {{FrameEndUserInfoKey, rectText(end)}, {AnimationDurationUserInfoKey, duration}};
    // Both notifications go out back to back with the same end frame, as there is no slide to wait
    // for.
    NotificationCenter::defaultCenter().post(WillChangeFrameNotification, nullptr, info);
    NotificationCenter::defaultCenter().post(DidChangeFrameNotification, nullptr, info);
}

bool Keyboard::makeFirstResponder(TextInputView& view)
{
    if (m_firstResponder == &view)
        return true;
    if (!view.superview())
        return false;
    // The previous responder ends its editing before the new one begins.
    if (TextInputView* previous = m_firstResponder) {
        // Cleared before the callback, so a resign of the same control from inside didEndEditing
        // returns at once instead of ending the editing twice.
        m_firstResponder = nullptr;
        previous->didEndEditing();
    }
    m_firstResponder = &view;
    view.didBeginEditing();
    // didBeginEditing may have given the keyboard up or passed it on; posting this frame would
    // then be out of date, and the result is false.
    if (m_firstResponder == &view)
        postFrame(shownFrame());
    return m_firstResponder == &view;
}

void Keyboard::resign(TextInputView& view)
{
    if (m_firstResponder != &view)
        return;
    // Cleared first for the same reason as in makeFirstResponder.
    m_firstResponder = nullptr;
    view.didEndEditing();
    // The end of editing may have handed the keyboard to another control.
    if (!m_firstResponder)
        postFrame(frame());
}

void Keyboard::resignInside(const View& view)
{
    if (m_firstResponder && m_firstResponder->isDescendantOf(view))
        resign(*m_firstResponder);
}

void Keyboard::forget(const TextInputView& view)
{
    // Only addresses are compared and nothing is called on the control, which may be partly
    // destroyed; the plain pointer must not outlive it.
    if (m_firstResponder == &view)
        m_firstResponder = nullptr;
}

bool Keyboard::type(const std::string& text)
{
    if (!m_firstResponder)
        return false;
    m_firstResponder->insertText(text);
    return true;
}

bool Keyboard::compose(const std::string& markedText)
{
    if (!m_firstResponder)
        return false;
    m_firstResponder->setMarkedText(markedText);
    return true;
}

bool Keyboard::commit(const std::string& text)
{
    // Takes the same path as typed text, so replacing the marked text is left to the control's
    // insertText.
    return type(text);
}

bool Keyboard::deleteBackward()
{
    if (!m_firstResponder)
        return false;
    m_firstResponder->deleteBackward();
    return true;
}

bool Keyboard::pressReturn()
{
    if (!m_firstResponder)
        return false;
    m_firstResponder->pressReturn();
    return true;
}

void Keyboard::setModeForTesting(Mode mode)
{
    if (mode == m_mode)
        return;
    // A hidden keyboard just remembers the mode and uses it the next time it opens.
    m_mode = mode;
    if (m_firstResponder)
        postFrame(shownFrame());
}

void Keyboard::resetForTesting()
{
    // The control that had the keyboard gets no didEndEditing.
    m_firstResponder = nullptr;
    m_mode = Mode::Docked;
}

} // namespace ostrel::platform
