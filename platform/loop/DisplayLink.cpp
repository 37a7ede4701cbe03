/*
 * Hands registration, removal and stepping to the main run loop, which decides when links fire.
 */
#include "platform/loop/DisplayLink.h"

#include "platform/loop/RunLoop.h"

#include <algorithm>

namespace ostrel::platform {

// Shared, so the loop's copy survives an invalidate() inside the callback.
DisplayLink::DisplayLink(Callback callback)
    : m_callback(std::make_shared<Callback>(std::move(callback)))
{
}

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback)
{
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(callback)));
}

void DisplayLink::setFrameInterval(int refreshes)
{
    // At 0 an added link would always be due and the loop would spin.
    m_interval = std::max(refreshes, 1);
}

void DisplayLink::addToMainLoop()
{
    // The loop's reference is what keeps the link alive once its maker lets go, as on the phone.
    RunLoop::instance().addDisplayLink(shared_from_this());
}

void DisplayLink::invalidate()
{
    // May release the last reference, so no member is used afterwards.
    RunLoop::instance().invalidateDisplayLink(*this);
}

void DisplayLink::stepRefreshes(int count)
{
    // Even a count of 0 switches to stepped refreshes.
    RunLoop::instance().stepRefreshes(count);
}

void DisplayLink::setStepped(bool stepped)
{
    RunLoop::instance().setStepped(stepped);
}

bool DisplayLink::isStepped()
{
    return RunLoop::instance().isStepped();
}

}
