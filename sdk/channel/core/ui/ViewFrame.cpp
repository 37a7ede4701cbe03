/*
 * Shorthands for reading and changing a view's geometry, and for styling its layer. Frame setters
 * copy the frame, change one part and set it back, so the other parts keep their values. Nothing
 * is stored here: each call works from the view's geometry at that moment, which makes the order
 * of calls matter. The layer helpers share some properties, so a later one can undo an earlier
 * one.
 */
#include "sdk/channel/core/ui/ViewFrame.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ostrel::channel {

using platform::Point;
using platform::Rect;
using platform::Size;

double x(const View& view)
{
    return view.frame().x();
}
double left(const View& view)
{
    return view.frame().x();
}
double y(const View& view)
{
    return view.frame().y();
}
double top(const View& view)
{
    return view.frame().y();
}
double width(const View& view)
{
    return view.frame().width();
}
double height(const View& view)
{
    return view.frame().height();
}
Size size(const View& view)
{
    return view.frame().size;
}
Point origin(const View& view)
{
    return view.frame().origin;
}
double centerX(const View& view)
{
    return view.center().x;
}
double centerY(const View& view)
{
    return view.center().y;
}
double right(const View& view)
{
    return view.frame().maxX();
}
double bottom(const View& view)
{
    return view.frame().maxY();
}

// The width is kept, so the right edge moves along with the left.
void setX(View& view, double value)
{
    Rect f = view.frame();
    f.origin.x = value;
    view.setFrame(f);
}

void setLeft(View& view, double value)
{
    setX(view, value);
}

void setY(View& view, double value)
{
    Rect f = view.frame();
    f.origin.y = value;
    view.setFrame(f);
}

void setTop(View& view, double value)
{
    setY(view, value);
}

// The origin is kept, so the view grows or shrinks at its right edge.
void setWidth(View& view, double value)
{
    Rect f = view.frame();
    f.size.width = value;
    view.setFrame(f);
}

void setHeight(View& view, double value)
{
    Rect f = view.frame();
    f.size.height = value;
    view.setFrame(f);
}

void setSize(View& view, const Size& value)
{
    Rect f = view.frame();
    f.size = value;
    view.setFrame(f);
}

void setOrigin(View& view, const Point& value)
{
    Rect f = view.frame();
    f.origin = value;
    view.setFrame(f);
}

// Moving the centre shifts the view without resizing it; set the size first, as a later setWidth
// moves the centre again.
void setCenterX(View& view, double value)
{
    Point c = view.center();
    c.x = value;
    view.setCenter(c);
}

void setCenterY(View& view, double value)
{
    Point c = view.center();
    c.y = value;
    view.setCenter(c);
}

void setRight(View& view, double value)
{
    // The view is moved, not stretched: a right edge of 300 on a view 100 wide puts x at 200. Set
    // the width before calling this, or the edge ends up elsewhere.
    setX(view, value - view.frame().width());
}

void setBottom(View& view, double value)
{
    setY(view, value - view.frame().height());
}

void setLayerBorderWidth(View& view, double width, const platform::Color& color)
{
    view.layer().borderWidth = width;
    view.layer().borderColor = color;
}

void setLayerCornerRadius(View& view, double radius)
{
    view.layer().cornerRadius = radius;
    // Clipping makes the content follow the rounded corners, but it also cuts off a shadow drawn
    // outside the layer.
    view.layer().masksToBounds = true;
}

void setCornerRadius(View& view, double radius, unsigned corners)
{
    auto mask = std::make_shared<platform::RoundedCornerMask>();
    // The mask takes the bounds as they are now and does not follow a later resize, so call this
    // after layout and again when the size changes.
    mask->frame = view.bounds();
    mask->corners = corners;
    mask->radii = {radius, radius};
    view.layer().mask = std::move(mask);
}

void setShadowWithCornerRadius(View& view, double cornerRadius, double shadowRadius, const Size& offset)
{
    auto& layer = view.layer();
    layer.shadowColor = {230 / 255.0f, 230 / 255.0f, 230 / 255.0f, 1};
    // A clipped layer would lose its shadow, so this reverses what setLayerCornerRadius sets; of
    // the two, the last call decides.
    layer.masksToBounds = false;
    layer.cornerRadius = cornerRadius;
    layer.shadowRadius = shadowRadius;
    layer.shadowOffset = offset;
    layer.shadowOpacity = 0.9;
}

void setShadow(View& view)
{
    setShadowWithCornerRadius(view, 5, 3, {0, 0});
}

void setShadowWithRadius(View& view, double cornerRadius)
{
    setShadowWithCornerRadius(view, cornerRadius, 3, {0, 0});
}

// Measures on a temporary label that joins no view. Zero lines means no line limit, so the text
// wraps within the width and the height covers all its lines.
double getLabelHeightByWidth(double width, const std::string& title, double fontSize)
{
    platform::Label label({0, 0, width, 0});
    label.setText(title);
    label.setFontSize(fontSize);
    label.setNumberOfLines(0);
    return label.sizeThatFits({width, 0}).height;
}

} // namespace ostrel::channel
