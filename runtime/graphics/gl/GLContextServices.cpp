/*
 * Builds the default record here, so the services header need not include GlStateShadow.
 */
#include "runtime/graphics/gl/GLContextServices.h"

#include "runtime/graphics/gl/GlStateShadow.h"

namespace ostrel {

std::unique_ptr<IGlStateShadow> GLContextServices::makeDefaultStateShadow()
{
    return std::make_unique<GlStateShadow>();
}

} // namespace ostrel
