#pragma once

// Stands in for the on-screen keyboard and the first responder it types into.
// A text control that becomes first responder opens the keyboard; one that
// resigns (or leaves the tree) closes it. Each change of the keyboard's frame is
// posted as the will-change and did-change notifications, whose user info holds
// the end frame (as "{{x, y}, {w, h}}" in screen points) and the animation
// duration. The test hooks play the person: type, compose and commit marked
// text, press return, and dock, split or float the keyboard. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/ui/Geometry.h"

#include <string>

namespace ostrel::platform {

class TextInputView;
class View;

class Keyboard {
public:
    enum class Mode { Docked, Split, Floating };

    static const std::string WillChangeFrameNotification;
    static const std::string DidChangeFrameNotification;
    static const std::string FrameEndUserInfoKey;
    static const std::string AnimationDurationUserInfoKey;
    // Seconds of the keyboard's slide.
    static constexpr double kAnimationDuration = 0.25;

    static Keyboard& shared();

    // The values a frame notification carries; an empty rectangle and 0 when missing.
    static Rect frameEnd(const Notification& notification);
    static double animationDuration(const Notification& notification);

    TextInputView* firstResponder() const { return m_firstResponder; }
    bool isShown() const { return m_firstResponder != nullptr; }
    Mode mode() const { return m_mode; }
    // Where the keyboard is now: on screen by its mode while shown, below the screen otherwise.
    Rect frame() const;

    // Test hooks, acting on the first responder; false when there is none.
    bool type(const std::string& text);
    bool compose(const std::string& markedText);
    // Replaces the marked text with the committed text.
    bool commit(const std::string& text);
    bool deleteBackward();
    bool pressReturn();
    // A shown keyboard reports its new frame.
    void setModeForTesting(Mode mode);
    // Docked, no first responder, nothing posted.
    void resetForTesting();

    // The text controls' side.
    bool makeFirstResponder(TextInputView& view);
    void resign(TextInputView& view);
    // The first responder resigns when it is `view` or inside it.
    void resignInside(const View& view);
    // A control going away stops being first responder without telling anyone.
    void forget(const TextInputView& view);

private:
    Keyboard() = default;
    Rect shownFrame() const;
    void postFrame(const Rect& end);

    TextInputView* m_firstResponder = nullptr;
    Mode m_mode = Mode::Docked;
};

} // namespace ostrel::platform
