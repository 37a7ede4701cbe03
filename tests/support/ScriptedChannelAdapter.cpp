/*
 * Answers start-up, login, logout and order calls with notifications whose content and moment were
 * set beforehand. The calls go through schedule, which looks up the event's outcome and posts it
 * at once, queues it on the main loop or keeps it in m_held for releaseHeld. post bypasses the
 * outcomes and leaves the login state alone. The registry's factory hands out this very object, so
 * the test and the code under test share its state.
 */
#include "tests/support/ScriptedChannelAdapter.h"

#include "platform/loop/RunLoop.h"
#include "platform/vendor/ChannelAdapterDriver.h"
#include "platform/vendor/ChannelAdapterRegistry.h"
#include "platform/vendor/RelvoSDK.h"

namespace ostrel::test {

namespace {

const std::string& notificationName(ScriptedChannelAdapter::Event event)
{
    using Driver = platform::ChannelAdapterDriver;
    switch (event) {
    case ScriptedChannelAdapter::Event::Init:
        return Driver::InitNotification;
    case ScriptedChannelAdapter::Event::Login:
        return Driver::LoginNotification;
    case ScriptedChannelAdapter::Event::Logout:
        return Driver::LogoutNotification;
    case ScriptedChannelAdapter::Event::Recharge:
        break;
    }
    return Driver::RechargeNotification;
}

} // namespace

ScriptedChannelAdapter::ScriptedChannelAdapter()
{
    platform::ChannelAdapterRegistry::registerClass(platform::RelvoSDK::AdapterClassName,
                                                    [this]() -> platform::ChannelAdapterInterface& { return *this; });
}

// Clearing the flag turns notifications still queued on the main loop into no-ops; held ones go
// with the object, unposted.
ScriptedChannelAdapter::~ScriptedChannelAdapter()
{
    *m_alive = false;
    platform::ChannelAdapterRegistry::unregisterClass(platform::RelvoSDK::AdapterClassName);
}

void ScriptedChannelAdapter::setUser(std::string id, std::string nick, std::string session)
{
    m_userId = std::move(id);
    m_userNick = std::move(nick);
    m_sessionId = std::move(session);
}

void ScriptedChannelAdapter::post(Event event, int error, const std::string& msg)
{
    platform::NotificationCenter::defaultCenter().post(notificationName(event), nullptr,
                                                       {{"error", std::to_string(error)}, {"msg", msg}});
}

void ScriptedChannelAdapter::schedule(Event event, const platform::UserInfo& names)
{
    auto found = m_outcomes.find(static_cast<int>(event));
    // An event without a set outcome succeeds on the next turn. The check below asks whether a
    // code is present, not whether it is nonzero, so success with code 0 is still posted.
    Outcome outcome = found == m_outcomes.end() ? Outcome::succeed() : found->second;
    if (!outcome.error)
        return;
    const std::string& name = notificationName(event);
    platform::UserInfo info {{"error", std::to_string(*outcome.error)}, {"msg", outcome.msg}};
    info.insert(names.begin(), names.end());
    switch (outcome.timing) {
    case Timing::InsideCall:
        platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
        break;
    case Timing::NextTurn:
        // The block owns copies of the name and the shared flag, so it can run after the adapter
        // is gone without touching it.
        platform::dispatchMain([alive = m_alive, name, info = std::move(info)]() mutable {
            if (*alive)
                platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
        });
        break;
    case Timing::WhenReleased:
        m_held.emplace_back(name, std::move(info));
        break;
    }
}

std::size_t ScriptedChannelAdapter::releaseHeld()
{
    // The list is taken out first because an observer may cause new held notifications during the
    // loop: they land in m_held and wait for the next release, outside this count.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [name, info] : held)
        platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
    return held.size();
}

void ScriptedChannelAdapter::initWithDictionary(const platform::ChannelDictionary&, platform::Application&,
                                                const platform::ChannelDictionary*)
{
    schedule(Event::Init);
}

int ScriptedChannelAdapter::login()
{
    ++m_logins;
    // Set before scheduling, so an observer called inside login already gets true from isLogined.
    m_loggedIn = true;
    schedule(Event::Login);
    return 0;
}

int ScriptedChannelAdapter::logout()
{
    m_loggedIn = false;
    schedule(Event::Logout);
    return 0;
}

int ScriptedChannelAdapter::isLogined(const std::function<void(bool)>& block)
{
    block(m_loggedIn);
    return 0;
}

int ScriptedChannelAdapter::buyOrderId(const std::string& orderId, const platform::RelvoProductInfo& product,
                                       const platform::RelvoRoleInfo& role)
{
    // Recorded before the notification, with the pay dictionary as last updated, so an observer
    // called inside this call finds the order in orders().
    m_orders.push_back({orderId, product, role, m_payDict});
    schedule(Event::Recharge, {{"orderId", orderId}, {"cpOrderId", product.productOrderID.value_or("")}});
    return 0;
}

} // namespace ostrel::test
