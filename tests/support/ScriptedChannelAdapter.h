#pragma once

// A channel adapter whose outcomes a test decides, registered under the class name the
// aggregation stand-in looks up. The stand-in hands it start-up, login, logout, role
// reports and orders; it answers each with its notification ("kRelvoQC..."), posted
// inside the call, on a later turn of the main loop, or only when released. By default
// every call succeeds on the next turn, as user "100001" ("RelvoPlayer", session
// "relvo-session-token") of channel type "1". The result of an order names it as the channel's
// adapter does: "orderId" (the aggregation order) and "cpOrderId" (the game's). Main thread only.

#include "platform/vendor/ChannelAdapterInterface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class ScriptedChannelAdapter : public platform::ChannelAdapterInterface {
public:
    enum class Event { Init, Login, Logout, Recharge };
    enum class Timing { InsideCall, NextTurn, WhenReleased };

    // What one notification reports, and when. An outcome without an error code is never posted.
    struct Outcome {
        std::optional<int> error;
        std::string msg;
        Timing timing = Timing::NextTurn;

        static Outcome succeed(Timing timing = Timing::NextTurn) { return {0, "success", timing}; }
        static Outcome fail(int error, std::string msg, Timing timing = Timing::NextTurn)
        {
            return {error, std::move(msg), timing};
        }
        // The adapter's codes for a cancelled and a failed payment.
        static Outcome cancel(Timing timing = Timing::NextTurn) { return {-32, "cancel", timing}; }
        static Outcome payFailed(Timing timing = Timing::NextTurn) { return {-31, "recharge message", timing}; }
        static Outcome logoutFailed(Timing timing = Timing::NextTurn) { return {-303, "logout failed", timing}; }
        static Outcome never() { return {std::nullopt, {}, Timing::NextTurn}; }
    };

    // Registered under the stand-in's adapter class name while the object lives.
    ScriptedChannelAdapter();
    ~ScriptedChannelAdapter() override;
    ScriptedChannelAdapter(const ScriptedChannelAdapter&) = delete;
    ScriptedChannelAdapter& operator=(const ScriptedChannelAdapter&) = delete;

    void setOutcome(Event event, const Outcome& outcome) { m_outcomes[static_cast<int>(event)] = outcome; }
    void setChannelCode(std::optional<std::string> code) { m_channelCode = std::move(code); }
    void setUser(std::string id, std::string nick, std::string session);
    void setOrientationMask(unsigned mask) { m_orientationMask = mask; }
    // Posts a notification now, as a channel does on its own (its user centre logs out).
    void post(Event event, int error, const std::string& msg);
    // Posts the notifications held back, in the order they were due; answers how many.
    std::size_t releaseHeld();

    // What it was handed.
    struct Order {
        std::string orderId;
        platform::RelvoProductInfo product;
        platform::RelvoRoleInfo role;
        platform::ChannelDictionary payDict;
    };
    const std::vector<Order>& orders() const { return m_orders; }
    const std::vector<platform::RelvoRoleInfo>& roles() const { return m_roles; }
    int logins() const { return m_logins; }

    // ChannelAdapterInterface
    void initWithDictionary(const platform::ChannelDictionary&, platform::Application&,
                            const platform::ChannelDictionary*) override;
    std::string channelName() override { return "Scripted"; }
    std::string channelVersion() override { return "1"; }
    std::string frameworkVersion() override { return "v1"; }
    std::optional<std::string> channelCode() override { return m_channelCode; }
    std::string appId() override { return {}; }
    std::string appKey() override { return {}; }
    std::string appName() override { return {}; }
    int loginCheckLevel() override { return 1; }
    int login() override;
    int logout() override;
    int isLogined(const std::function<void(bool)>& block) override;
    std::string userId() override { return m_userId; }
    std::string userNick() override { return m_userNick; }
    std::string sessionId() override { return m_sessionId; }
    platform::RealNameInfo realNameInfo() override { return {}; }
    void updateUserId(const platform::ChannelObject&) override { }
    void updateUserNick(const platform::ChannelObject&) override { }
    void updateUserDict(const platform::ChannelDictionary&) override { }
    void updatePayDict(const platform::ChannelDictionary& payDict) override { m_payDict = payDict; }
    int buyOrderId(const std::string& orderId, const platform::RelvoProductInfo& product,
                   const platform::RelvoRoleInfo& role) override;
    void updateRoleInfoWith(const platform::RelvoRoleInfo& role, bool) override { m_roles.push_back(role); }
    void updateRoleInfoWith(const platform::RelvoRoleInfo& role) override { m_roles.push_back(role); }
    int openURL(const std::string&, platform::Application&) override { return 0; }
    int openURL(const std::string&, const std::optional<std::string>&, platform::Application&,
                const std::string&) override
    {
        return 0;
    }
    int openURL(const std::string&, platform::Application&, const platform::ChannelDictionary&) override { return 0; }
    unsigned applicationSupportedInterfaceOrientationsForWindow(platform::Application&,
                                                                const std::shared_ptr<platform::Window>&) override
    {
        return m_orientationMask;
    }

private:
    // `names` join the outcome's error and message.
    void schedule(Event event, const platform::UserInfo& names = {});

    std::map<int, Outcome> m_outcomes;
    std::optional<std::string> m_channelCode = "1";
    std::string m_userId = "100001";
    std::string m_userNick = "RelvoPlayer";
    std::string m_sessionId = "relvo-session-token";
    unsigned m_orientationMask = 2 | 4 | 8 | 16;
    bool m_loggedIn = false;
    int m_logins = 0;
    platform::ChannelDictionary m_payDict;
    std::vector<Order> m_orders;
    std::vector<platform::RelvoRoleInfo> m_roles;
    std::vector<std::pair<std::string, platform::UserInfo>> m_held;
    // Shared with notifications queued for a later turn: cleared when the adapter goes.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ostrel::test
