#pragma once

// What a layer above the rendering contexts (the GL batch's registration) keeps on a 2D or
// WebGL context: the context owns it and destroys it with itself, without knowing its type.

namespace ostrel {

class ContextAttachment {
public:
    virtual ~ContextAttachment() = default;
};

} // namespace ostrel
