#include "runtime/graphics/OstrelSplash.h"

#include "runtime/core/Options.h"

namespace ostrel {

OstrelSplash::OstrelSplash()
    : m_logoOption(getOptionInt("ostrel.logo", 0))
{
}

void OstrelSplash::draw(IGLContext*, float)
{
}

void OstrelSplash::startFadeOut()
{
    m_alpha = 1;
    m_fadingOut = true;
}

void OstrelSplash::onResume()
{
    bool keep = (m_logoOption & 2) != 0;
    if (keep && m_paused)
        startFadeOut();
    m_paused = false;
}

} // namespace ostrel
