#pragma once

// Stands in for a view: a node of a retained tree with geometry and a few
// visual properties, and no pixels. Views are shared_ptr-owned by their
// superview; the superview link is weak. Main thread only.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class GestureRecognizer;
class Touch;
class Window;

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const { return m_frame; }
    // A changed size asks for layout.
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return {m_boundsOrigin, m_frame.size}; }
    // Keeps the centre, as the phone does.
    void setBounds(const Rect& bounds);
    Point center() const { return m_frame.center(); }
    void setCenter(const Point& center);

    Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Views and windows are opaque unless told otherwise, as on the phone.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The name a view is found by when it shows no text (an image button).
    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(const std::string& identifier) { m_accessibilityIdentifier = identifier; }
    double alpha() const { return m_alpha; }
    // Inside an animation block the change also counts as animated (Animation).
    void setAlpha(double alpha);
    double contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(double scale) { m_contentScaleFactor = scale; }

    // The view's backing layer, with the border it draws around its bounds; other
    // layers may be added below or above the view's own subviews' layers.
    struct Layer : platform::Layer {
        double borderWidth = 0;
        Color borderColor = Color::blackColor();
    };
    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }
    // The view's transform about its centre, kept on its layer. Headless nothing is drawn,
    // so the frame stays the untransformed one; tests read the transform itself.
    AffineTransform transform() const { return m_layer.transform; }
    void setTransform(const AffineTransform& transform) { m_layer.transform = transform; }

    // Tree. Adding a view takes it from its previous superview; adding an
    // ancestor of this view (or the view itself) is refused.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    bool addSubview(const std::shared_ptr<View>& view);
    bool insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    // A first responder inside the removed subtree resigns, as it leaves the window, and
    // the view's running animations end unfinished.
    virtual void removeFromSuperview();
    // Runs after the view was added to another superview or removed from its own.
    virtual void didMoveToSuperview() { }
    bool isDescendantOf(const View& view) const;
    // The view itself or the first view below it, depth-first, with that tag; hidden views
    // are found too.
    std::shared_ptr<View> viewWithTag(int tag);
    // Neither the view nor any superview is hidden or fully transparent: a person could see it.
    bool isShown() const;
    // The window at the root of this view's tree, or null.
    std::shared_ptr<Window> window() const;

    // Coordinates of the tree's root (the window's bounds when there is one).
    Rect convertRectToWindow(const Rect& rect) const;
    Rect convertRectFromWindow(const Rect& rect) const;

    // Layout: setNeedsLayout marks the view; layoutIfNeeded runs layoutSubviews
    // for it and then for every marked view below it.
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    virtual void safeAreaInsetsDidChange() { }

    // The text a person would read on this view; empty for a plain view.
    virtual std::string displayedText() const { return {}; }

    // The view keeps its recognisers; each knows its view weakly.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // A finger on this view (TouchDriver): by default the touch is passed up to the superview,
    // as the phone's responder chain does.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

private:
    Point offsetInRoot() const;
    void detach(View& child);

    Rect m_frame;
    Point m_boundsOrigin;
    Color m_backgroundColor = Color::clearColor();
    bool m_hidden = false;
    int m_tag = 0;
    std::string m_accessibilityIdentifier;
    double m_alpha = 1;
    double m_contentScaleFactor = 1;
    Layer m_layer;
    bool m_opaque = true;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = true;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
};

} // namespace ostrel::platform
