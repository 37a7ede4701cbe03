#pragma once

// Starts the channel-aggregation SDK with the product key and code of the
// bundle's "GameInfo" and turns its init-finished notification into
// onInitSuccess: or onInitFailure: for the delegate it was given. It observes
// the notification from before the start-up call, so a notification posted
// inside that call is heard too, and it stops observing once it has handled
// one. Whoever makes it keeps it until then (see the facade). Main thread.

#include "platform/app/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class VIZeriVURDelegate;

class VIZeriVURInit : public std::enable_shared_from_this<VIZeriVURInit> {
public:
    // `handled` runs after the notification has been handled, so the owner can let go.
    static std::shared_ptr<VIZeriVURInit> create(std::function<void(VIZeriVURInit&)> handled = {});
    ~VIZeriVURInit();
    VIZeriVURInit(const VIZeriVURInit&) = delete;
    VIZeriVURInit& operator=(const VIZeriVURInit&) = delete;

    // Note the order, key first. The key and id are accepted and not used: the
    // aggregation SDK is started with the bundle's product key and code.
    void initWithConfig(const std::optional<std::string>& appKey, const std::optional<std::string>& appId,
                        const std::shared_ptr<VIZeriVURDelegate>& delegate);
    void relvoQpInitResult(const platform::Notification& notification);

    std::shared_ptr<VIZeriVURDelegate> initDelegate() const { return m_initDelegate.lock(); }
    void setInitDelegate(const std::shared_ptr<VIZeriVURDelegate>& delegate) { m_initDelegate = delegate; }
    bool isObserving() const { return m_observer != 0; }

private:
    explicit VIZeriVURInit(std::function<void(VIZeriVURInit&)> handled);
    void stopObserving();

    std::weak_ptr<VIZeriVURDelegate> m_initDelegate;
    platform::NotificationCenter::Token m_observer = 0;
    std::function<void(VIZeriVURInit&)> m_handled;
};

} // namespace ostrel
