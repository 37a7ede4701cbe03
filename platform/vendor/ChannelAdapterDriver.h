#pragma once

// Plays the channel-aggregation SDK towards a channel adapter in tests and in
// the demo: finds the adapter by class name, calls its operations the way the
// SDK does, and records every adapter notification posted while it lives, in
// order, with what the adapter answered to the reads the SDK makes inside its
// observers (user id, nickname, session id). Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/vendor/ChannelAdapterInterface.h"

#include <string>
#include <vector>

namespace ostrel::platform {

class ChannelAdapterDriver {
public:
    static const std::string InitNotification;
    static const std::string LoginNotification;
    static const std::string LogoutNotification;
    static const std::string RechargeNotification;

    struct Record {
        std::string name;
        UserInfo userInfo;
        // Read from the adapter inside the observer, as the SDK reads them.
        std::string userId;
        std::string userNick;
        std::string sessionId;
    };

    // The adapter must have been registered under className; throws std::invalid_argument otherwise.
    explicit ChannelAdapterDriver(const std::string& className);
    ~ChannelAdapterDriver();
    ChannelAdapterDriver(const ChannelAdapterDriver&) = delete;
    ChannelAdapterDriver& operator=(const ChannelAdapterDriver&) = delete;

    ChannelAdapterInterface& adapter() { return m_adapter; }

    const std::vector<Record>& records() const { return m_records; }
    // The records of one notification name, in order.
    std::vector<Record> recordsNamed(const std::string& name) const;
    void clearRecords() { m_records.clear(); }

    // After a login notification the SDK verifies the login with its own
    // service and hands the verified values back.
    void verifyLogin(const ChannelObject& userId, const ChannelObject& userNick, const ChannelDictionary& userDict);
    // The SDK's order: its data first, then the buy operation.
    int pay(const std::string& orderId, const RelvoProductInfo& product, const RelvoRoleInfo& role,
            const ChannelDictionary& payDict = {});

private:
    ChannelAdapterInterface& m_adapter;
    std::vector<NotificationCenter::Token> m_tokens;
    std::vector<Record> m_records;
};

} // namespace ostrel::platform
