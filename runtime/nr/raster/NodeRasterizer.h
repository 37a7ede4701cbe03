#pragma once

// Turns a Graphics' recorded paths and a text field's prepared pieces into
// textures, drawing on the renderer's offscreen 2D context. The scale factors
// are the canvas's: a node is rasterised at the resolution it is shown at,
// reduced where that would exceed the largest texture GL makes.

namespace ostrel {
class CanvasRenderingContext2D;
}

namespace ostrel::nr {

class Graphics;
class TextField;

// Draws each path of `graphics` on `context`, in list order.
void replayGraphics(CanvasRenderingContext2D& context, const Graphics& graphics);
// Renders the paths into the graphics' texture and clears its changed flag; false when
// there is nothing to draw.
bool renderGraphicsTexture(CanvasRenderingContext2D& context, Graphics& graphics, float scaleX, float scaleY);
// Renders the decoration and the draw items into the field's text texture and clears its
// text dirty flag; false when there is nothing to draw.
bool renderTextTexture(CanvasRenderingContext2D& context, TextField& field, float scaleX, float scaleY);

} // namespace ostrel::nr
