#pragma once

// The view whose layer is the screen's drawable. It gives the root GL context's
// renderbuffers storage from its layer when laid out, turns every change of its
// frame into new display metrics and the script's onResize, and hands touches to
// the touch system. destroy() leaves it inert: no layout, no resize, no touches.

#include "runtime/core/TouchSet.h"

#include "platform/gl/GLLayer.h"
#include "platform/ui/View.h"

#include <memory>
#include <span>

namespace ostrel {

class EAGLViewContext;

class OstrelEAGLView : public platform::View {
public:
    // Content scale from the main screen; available, no context attached.
    static std::shared_ptr<OstrelEAGLView> create(const platform::Rect& frame);

    // Opaque layer, RGBA8 colour, no retained backing.
    bool setupSurface();
    const std::shared_ptr<platform::GLLayer>& layer() const { return m_layer; }

    // Not owned; null detaches.
    void setCtx(EAGLViewContext* context) { m_nctx = context; }
    EAGLViewContext* getCtx() const { return m_nctx; }
    // Pixels: content scale x the bounds' whole points, truncated.
    int getWidth() const;
    int getHeight() const;

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void destroy();

    // Touch locations in the view's points.
    void touchesBegan(std::span<const TouchSet::Touch> touches);
    void touchesMoved(std::span<const TouchSet::Touch> touches);
    void touchesEnded(std::span<const TouchSet::Touch> touches);
    void touchesCancelled(std::span<const TouchSet::Touch> touches);

    bool isAvailable() const { return m_available; }
    bool discardFramebufferSupported() const { return m_discardFramebufferSupported; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }

private:
    explicit OstrelEAGLView(const platform::Rect& frame);
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void handleTouches(TouchPhase phase, std::span<const TouchSet::Touch> touches);

    std::shared_ptr<platform::GLLayer> m_layer;
    bool m_discardFramebufferSupported = false;
    EAGLViewContext* m_nctx = nullptr;
    bool m_available = false;
    bool m_multipleTouchEnabled = false;
};

} // namespace ostrel
