/*
 * Sits between a platform view and the runtime context attached to it through setCtx. Frame
 * changes, layout passes and touches arrive from the platform side; each is passed on only while
 * the view is available and a context is attached, and GL work and touch delivery run between that
 * context's enterEAGLContext and exitEAGLContext. A resize takes two routes: setFrame informs the
 * metrics and the script at once, while the drawable is resized in layoutSubviews.
 */
#include "runtime/ios/OstrelEAGLView.h"

#include "runtime/core/DisplayMetrics.h"
#include "runtime/core/TouchSystem.h"
#include "runtime/ios/EAGLViewContext.h"
#include "runtime/ios/iOSGLContext.h"

#include "platform/gl/EAGLContext.h"
#include "platform/ui/Screen.h"

namespace ostrel {

std::shared_ptr<OstrelEAGLView> OstrelEAGLView::create(const platform::Rect& frame)
{
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // from a plain new.
    std::shared_ptr<OstrelEAGLView> view(new OstrelEAGLView(frame));
    view->setupSurface();
    view->setContentScaleFactor(platform::Screen::main().nativeScale());
    view->m_available = true;
    view->m_multipleTouchEnabled = true;
    return view;
}

OstrelEAGLView::OstrelEAGLView(const platform::Rect& frame)
    : View(frame)
    , m_layer(std::make_shared<platform::GLLayer>())
{
}

bool OstrelEAGLView::setupSurface()
{
    // The layer's storage is RGBA8 without retained backing: each frame is drawn whole.
    m_layer->setOpaque(true);
    m_discardFramebufferSupported = platform::EAGLContext::discardFramebufferFunction() != nullptr;
    return true;
}

int OstrelEAGLView::getWidth() const
{
    // The width loses its fraction before scaling: 375.5 points at scale 3 give 375 * 3 = 1125
    // pixels, not 1126.
    return static_cast<int>(contentScaleFactor() * static_cast<int>(bounds().width()));
}

int OstrelEAGLView::getHeight() const
{
    return static_cast<int>(contentScaleFactor() * static_cast<int>(bounds().height()));
}

void OstrelEAGLView::setFrame(const platform::Rect& frame)
{
    if (frame == this->frame())
        return;
    View::setFrame(frame);
    // Any change lays the renderbuffers out again, so the drawable never lags the view.
    setNeedsLayout();
    if (!m_available || !m_nctx)
        return;
    // Every change reaches the metrics, also one of a single side: the rest of the
    // runtime maps the canvas with them and stale values misplace every frame.
    DisplayMetrics::setViewSize(frame.width(), frame.height(), contentScaleFactor());
    // Runs after setViewSize, so a script handler that reads the metrics sees the new size. A
    // change of origin alone also gets here, with the size unchanged.
    m_nctx->onResize(static_cast<std::int32_t>(frame.width()), static_cast<std::int32_t>(frame.height()));
}

void OstrelEAGLView::layoutSubviews()
{
    // A view's own layer follows its bounds and scale.
    m_layer->setBounds(bounds().width(), bounds().height());
    // Bounds and scale are set before allocateScreenStorage is handed the layer. With an empty
    // frame the layer is still updated, but no storage is requested.
    m_layer->setContentsScale(contentScaleFactor());
    if (!m_available || !m_nctx || frame().width() == 0 || frame().height() == 0)
        return;
    m_nctx->enterEAGLContext();
    if (iOSGLContext* root = m_nctx->rootGLContext())
        root->allocateScreenStorage(m_layer);
    m_nctx->exitEAGLContext();
}

void OstrelEAGLView::destroy()
{
    // Only create sets this flag, so attaching a context again does not revive the view.
    m_available = false;
    m_nctx = nullptr;
}

void OstrelEAGLView::touchesBegan(std::span<const TouchSet::Touch> touches)
{
    handleTouches(TouchPhase::Began, touches);
}

void OstrelEAGLView::touchesMoved(std::span<const TouchSet::Touch> touches)
{
    handleTouches(TouchPhase::Moved, touches);
}

void OstrelEAGLView::touchesEnded(std::span<const TouchSet::Touch> touches)
{
    handleTouches(TouchPhase::Ended, touches);
}

void OstrelEAGLView::touchesCancelled(std::span<const TouchSet::Touch> touches)
{
    handleTouches(TouchPhase::Cancelled, touches);
}

void OstrelEAGLView::handleTouches(TouchPhase phase, std::span<const TouchSet::Touch> touches)
{
    if (!m_available || !m_nctx)
        return;
    TouchSystem* touchSystem = m_nctx->touchSystem();
    if (!touchSystem)
        return;
    // Entered only after the early returns above, so every enter is matched by the exit below the
    // switch.
    m_nctx->enterEAGLContext();
    TouchSet set(touches, contentScaleFactor());
    switch (phase) {
    case TouchPhase::Began:
        m_nctx->hideTextInputForTouch();
        touchSystem->touchesBegan(set);
        break;
    case TouchPhase::Moved:
        touchSystem->touchesMoved(set);
        break;
    case TouchPhase::Ended:
        touchSystem->touchesEnded(set);
        break;
    case TouchPhase::Cancelled:
        touchSystem->touchesCancelled(set);
        break;
    }
    m_nctx->exitEAGLContext();
}

} // namespace ostrel
