/*
 * Drives one registered adapter as its SDK would and logs what it posts. Four observers on the
 * default notification centre feed a single list, so records of different names keep their order
 * of arrival. Each observer holds a pointer to the driver, which is why the destructor removes
 * them.
 */
#include "platform/vendor/ChannelAdapterDriver.h"

#include "platform/vendor/ChannelAdapterRegistry.h"

#include <stdexcept>

namespace ostrel::platform {

const std::string ChannelAdapterDriver::InitNotification = "kRelvoQCInitDidFinishedNotification";
const std::string ChannelAdapterDriver::LoginNotification = "kRelvoQCLoginNotification";
const std::string ChannelAdapterDriver::LogoutNotification = "kRelvoQCLogoutNotification";
const std::string ChannelAdapterDriver::RechargeNotification = "kRelvoQCRechargeResultNotification";

namespace {

// Turns the registry's null answer into an exception, since the driver holds a reference. It runs
// before observers are added, so a failed construction leaves none behind.
ChannelAdapterInterface& lookUp(const std::string& className)
{
    ChannelAdapterInterface* adapter = ChannelAdapterRegistry::adapterNamed(className);
    if (!adapter)
        throw std::invalid_argument("no channel adapter class named " + className);
    return *adapter;
}

} // namespace

ChannelAdapterDriver::ChannelAdapterDriver(const std::string& className)
    : m_adapter(lookUp(className))
{
    for (const std::string* name :
         {&InitNotification, &LoginNotification, &LogoutNotification, &RechargeNotification}) {
        m_tokens.push_back(
            NotificationCenter::defaultCenter().addObserver(*name, nullptr, [this](const Notification& notification) {
                // The adapter is read during the post, so a record keeps the user values of that
                // moment even if verifyLogin() changes them afterwards.
                m_records.push_back({notification.name, notification.userInfo, m_adapter.userId(), m_adapter.userNick(),
                                     m_adapter.sessionId()});
            }));
    }
}

ChannelAdapterDriver::~ChannelAdapterDriver()
{
    for (auto token : m_tokens)
        NotificationCenter::defaultCenter().removeObserver(token);
}

std::vector<ChannelAdapterDriver::Record> ChannelAdapterDriver::recordsNamed(const std::string& name) const
{
    std::vector<Record> found;
    for (const Record& record : m_records) {
        if (record.name == name)
            found.push_back(record);
    }
    // These are copies, so they outlast clearRecords(); a name that was not posted gives an empty
    // list.
    return found;
}

void ChannelAdapterDriver::verifyLogin(const ChannelObject& userId, const ChannelObject& userNick,
                                       const ChannelDictionary& userDict)
{
    // The id goes first, then the nickname and the dictionary; an adapter sees each call before
    // the next value has arrived.
    m_adapter.updateUserId(userId);
    m_adapter.updateUserNick(userNick);
    m_adapter.updateUserDict(userDict);
}

int ChannelAdapterDriver::pay(const std::string& orderId, const RelvoProductInfo& product, const RelvoRoleInfo& role,
                              const ChannelDictionary& payDict)
{
    // The adapter must have the extra data before the buy call, which does not carry it.
    m_adapter.updatePayDict(payDict);
    return m_adapter.buyOrderId(orderId, product, role);
}

} // namespace ostrel::platform
