#pragma once

// The rendering context of one canvas element: the base of the 2D and WebGL
// contexts of the graphics library, which gives the web library how they are
// made (WebLibrary::setCanvasContextFactory). The context holds a protected
// reference of its canvas; the canvas holds none of its context and only
// points at it until the context goes.

#include "runtime/core/GraphicsServices.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>
#include <string>

namespace ostrel {

class HTMLCanvasElement;

class CanvasContext : public BoundObject, public ICanvasContext {
public:
    // Reference count 1, the creator's.
    explicit CanvasContext(HTMLCanvasElement* canvas);
    ~CanvasContext() override;

    // After the canvas's width or height changed, with both current values.
    virtual void resize(std::int32_t width, std::int32_t height) = 0;
    // The canvas's pixels as a data URL.
    virtual std::string toDataURL() = 0;

    HTMLCanvasElement* canvas() const { return m_canvas; }

private:
    HTMLCanvasElement* m_canvas;
};

} // namespace ostrel
