// The adapter's tests drive RelvoChannel the way the aggregation SDK does,
// through the class registry and the driver of the platform's stand-in, with
// the adapter's singletons back at their start state for each test.
#pragma once

#include "platform/app/Application.h"
#include "platform/vendor/ChannelAdapterDriver.h"
#include "platform/vendor/ChannelAdapterRegistry.h"
#include "sdk/channel/adapter/RelvoChannel.h"
#include "sdk/channel/adapter/RelvoChannelCooperater.h"
#include "sdk/channel/adapter/RelvoChannelHelper.h"
#include "sdk/channel/adapter/RelvoChannelSettings.h"
#include "tests/sdk/channel/ChannelFixture.h"

#include <memory>

namespace ostrel::test {

// The adapter's singletons back at their start state.
inline void resetChannelAdapterForTesting()
{
    auto& cooperater = channel::RelvoChannelCooperater::defaultCooperater();
    cooperater.channelCfgDic.clear();
    cooperater.orderId.reset();
    cooperater.productInfo.reset();
    cooperater.roleInfo.reset();
    cooperater.isLogin = false;
    cooperater.userId.clear();
    cooperater.userNick.clear();
    cooperater.sessionId.clear();
    cooperater.userDict.clear();
    cooperater.payDict.clear();
    auto& helper = channel::RelvoChannelHelper::sharedInstance();
    helper.rzStatus.reset();
    helper.hasShowLogin = false;
    channel::RelvoChannel::defaultChannel().settings() = channel::RelvoChannelSettings {};
}

class AdapterTest : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        resetAdapter();
        platform::ChannelAdapterRegistry::registerClass("RelvoChannel", []() -> platform::ChannelAdapterInterface& {
            return channel::RelvoChannel::defaultChannel();
        });
        driver = std::make_unique<platform::ChannelAdapterDriver>("RelvoChannel");
    }

    void TearDown() override
    {
        driver.reset();
        platform::ChannelAdapterRegistry::unregisterClass("RelvoChannel");
        resetAdapter();
        ChannelTest::TearDown();
    }

    static void resetAdapter() { resetChannelAdapterForTesting(); }

    platform::ChannelAdapterInterface& adapter() { return driver->adapter(); }

    std::unique_ptr<platform::ChannelAdapterDriver> driver;
};

} // namespace ostrel::test
