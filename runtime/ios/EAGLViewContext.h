#pragma once

// What the GL view needs of the native context attached to it. The platform's
// native context implements it: its player brackets the view's GL work with the
// runtime's EAGL context, and it reaches the systems the view feeds.

#include <cstdint>

namespace ostrel {

class TouchSystem;
class iOSGLContext;

class EAGLViewContext {
public:
    virtual ~EAGLViewContext() = default;

    // The player's enterEAGLContext / exitEAGLContext.
    virtual void enterEAGLContext() = 0;
    virtual void exitEAGLContext() = 0;
    // The root (screen) GL context; null when there is none.
    virtual iOSGLContext* rootGLContext() = 0;
    // Null when the context has no touch system.
    virtual TouchSystem* touchSystem() = 0;
    // A touch went down: hides the native text input, unless it is the keyboard bar.
    virtual void hideTextInputForTouch() = 0;
    // The view's frame changed under the text input: hides it, whatever its kind.
    virtual void hideTextInput() = 0;
    // The script's onResize with the view's whole-point width and height.
    virtual void onResize(std::int32_t width, std::int32_t height) = 0;
};

} // namespace ostrel
