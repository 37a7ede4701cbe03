// The SDK's process-wide instances. Only the entry asks for them: it makes them here, once,
// and hands them to the screens and requests through the services it starts (ChannelServices).

#include "sdk/channel/core/net/ChannelHttpClient.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/startup/CVSdkInitUtil.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/SceneFactory.h"

#include <memory>
#include <mutex>

namespace ostrel::channel {

namespace {

// The store and its mutex sit in one function-local static, so the mutex exists before the first
// lock. The pointer lets the store be dropped and made again, which a plain static object would
// not allow.
struct ShareValeSlot {
    std::mutex mutex;
    std::unique_ptr<ShareVale> store;
};

ShareValeSlot& shareValeSlot()
{
    static ShareValeSlot slot;
    return slot;
}

} // namespace

ChannelSettings& ChannelSettings::shared()
{
    static ChannelSettings settings;
    return settings;
}

ShareVale& ShareVale::sharedInstance()
{
    // Two first calls at once could otherwise each make a store. The lock covers the making, not
    // the later use of the returned reference.
    std::lock_guard lock(shareValeSlot().mutex);
    if (!shareValeSlot().store)
        shareValeSlot().store.reset(new ShareVale());
    return *shareValeSlot().store;
}

void ShareVale::distroyInstance()
{
    // References handed out earlier dangle after this, so their holders must let go first. The
    // next sharedInstance() makes a new store.
    std::lock_guard lock(shareValeSlot().mutex);
    shareValeSlot().store.reset();
}

ChannelHttpClient& ChannelHttpClient::shared()
{
    // The settings are finished before the client that asks for them, so at exit they are
    // destroyed after it.
    static ChannelHttpClient client(ChannelSettings::shared());
    return client;
}

NetWorkManager& NetWorkManager::sharedInstance()
{
    static NetWorkManager manager(ChannelHttpClient::shared(), ChannelSettings::shared());
    return manager;
}

KVDTmqNetTool& KVDTmqNetTool::sharedTool()
{
    static KVDTmqNetTool tool(ChannelHttpClient::shared(), ChannelSettings::shared());
    return tool;
}

SceneFactory& SceneFactory::shared()
{
    static SceneFactory factory;
    return factory;
}

CVSdkInitUtil& CVSdkInitUtil::sharedInstance()
{
    static CVSdkInitUtil instance;
    return instance;
}

} // namespace ostrel::channel
