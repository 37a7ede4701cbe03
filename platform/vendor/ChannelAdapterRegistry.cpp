/*
 * Maps class names to accessors that yield the adapter, behind one mutex. Registering stores only
 * the accessor; it runs at each lookup.
 */
#include "platform/vendor/ChannelAdapterRegistry.h"

#include <map>
#include <mutex>

namespace ostrel::platform {

namespace {

struct Classes {
    std::mutex mutex;
    std::map<std::string, ChannelAdapterRegistry::DefaultChannel> byName;
};

Classes& classes()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static Classes registry;
    return registry;
}

} // namespace

void ChannelAdapterRegistry::registerClass(const std::string& name, DefaultChannel defaultChannel)
{
    std::lock_guard lock(classes().mutex);
    // A name registered again takes the new accessor.
    classes().byName[name] = std::move(defaultChannel);
}

ChannelAdapterInterface* ChannelAdapterRegistry::adapterNamed(const std::string& name)
{
    DefaultChannel accessor;
    {
        std::lock_guard lock(classes().mutex);
        auto it = classes().byName.find(name);
        if (it == classes().byName.end())
            return nullptr;
        // Copied so that the call below does not depend on the entry, which may be replaced or
        // erased once the lock is released.
        accessor = it->second;
    }
    // Called outside the lock: the accessor may create the adapter, which may register more.
    return &accessor();
}

void ChannelAdapterRegistry::unregisterClass(const std::string& name)
{
    std::lock_guard lock(classes().mutex);
    classes().byName.erase(name);
}

} // namespace ostrel::platform
