#pragma once

// The frame accessors and layer styling every screen of the channel SDK uses on its
// views. Getters read the frame or centre; setters read it, change one member and set
// it back, so a setter never resizes what it does not name.

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

#include <string>

namespace ostrel::platform {
class View;
}

namespace ostrel::channel {

using platform::View;

double x(const View& view);
double left(const View& view);
double y(const View& view);
double top(const View& view);
double width(const View& view);
double height(const View& view);
platform::Size size(const View& view);
platform::Point origin(const View& view);
double centerX(const View& view);
double centerY(const View& view);
double right(const View& view);
double bottom(const View& view);

void setX(View& view, double value);
void setLeft(View& view, double value);
void setY(View& view, double value);
void setTop(View& view, double value);
void setWidth(View& view, double value);
void setHeight(View& view, double value);
void setSize(View& view, const platform::Size& value);
void setOrigin(View& view, const platform::Point& value);
void setCenterX(View& view, double value);
void setCenterY(View& view, double value);
// Moves the view so that its right edge is at the value; the width stays.
void setRight(View& view, double value);
// Moves the view so that its bottom edge is at the value; the height stays.
void setBottom(View& view, double value);

void setLayerBorderWidth(View& view, double width, const platform::Color& color);
// Rounds all corners and clips to the bounds.
void setLayerCornerRadius(View& view, double radius);
// Rounds only the given corners, through a mask made for the current bounds: a later
// change of size needs a new call.
void setCornerRadius(View& view, double radius, unsigned corners);
// The soft light-grey shadow of the SDK's cards.
void setShadow(View& view);
void setShadowWithCornerRadius(View& view, double cornerRadius, double shadowRadius, const platform::Size& offset);
void setShadowWithRadius(View& view, double cornerRadius);

// The height of a label of that width showing the title in the font on as many lines as
// it takes.
double getLabelHeightByWidth(double width, const std::string& title, double fontSize);

} // namespace ostrel::channel
