/*
 * Reads, writes and removes one keychain item, and moves an older copy out of the user defaults.
 * Migration goes through token and setToken.
 */
#include "sdk/account/values/TokenStore.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/account/values/AccountLog.h"

namespace ostrel {

std::optional<std::string> TokenStore::token()
{
    return platform::Keychain::item(kService, kAccount);
}

void TokenStore::setToken(const std::optional<std::string>& token)
{
    bool stored = token ? platform::Keychain::setItem(kService, kAccount, *token)
                        : platform::Keychain::removeItem(kService, kAccount);
    if (!stored)
        logError("VIZeriVUR: the keychain could not be written; the login token is not kept");
}

void TokenStore::migrateFromDefaults()
{
    platform::UserDefaults defaults("");
    std::optional<std::string> old = defaults.stringForKey(kAccount);
    // A value that is not a text reads as none but still exists; it is not migrated, only removed
    // below.
    if (!old && !defaults.hasObjectForKey(kAccount))
        return;
    if (old && !token())
        setToken(old);
    // Runs also when the keychain's token won.
    defaults.removeObjectForKey(kAccount);
    defaults.synchronize();
}

} // namespace ostrel
