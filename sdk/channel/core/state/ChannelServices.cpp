/*
 * Keeps the installed services in one shared pointer. A reference from current() does not keep
 * them alive, so it must not be held across install(); installing null makes started() false
 * again.
 */
#include "sdk/channel/core/state/ChannelServices.h"

namespace ostrel::channel {

namespace {

std::shared_ptr<const ChannelServices>& installed()
{
    static std::shared_ptr<const ChannelServices> services;
    return services;
}

} // namespace

const ChannelServices& ChannelServices::current()
{
    static const ChannelServices empty;
    const auto& services = installed();
    return services ? *services : empty;
}

bool ChannelServices::started()
{
    return installed() != nullptr;
}

void ChannelServices::install(std::shared_ptr<const ChannelServices> services)
{
    installed() = std::move(services);
}

} // namespace ostrel::channel
